/*
 * Wraps the web view in a box that reacts when the page's web process dies. The view's signal
 * queues an idle call, and that call asks Restarts whether to load the page again under a notice
 * or to put a message with two buttons in its place. One Watch, owned by the box, holds the
 * widgets, the history of ends and the queued call for the handlers to share. They run on GTK's
 * main thread, so this state has no lock.
 */
#include "preview/shell/page_restart.hpp"

#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "glib_raii/owned.hpp"
#include "preview/shell/quit.hpp"
#include "preview/shell/site.hpp"

namespace preview::shell {

// Ends more than 60 s old are dropped first. With ends at 0, 20 and 40 s, the first two find 0 and
// 1 earlier ones and give true; the third finds 2 and gives false. A refused end is recorded too,
// so one at 61 s still finds those at 20 and 40 s and is refused.
bool Restarts::again(Clock::time_point ended) {
  while (!ends_.empty() && ended - ends_.front() > WITHIN) ends_.pop_front();
  const bool again = ends_.size() < ENDS_BEFORE;
  ends_.push_back(ended);
  return again;
}

namespace {

constexpr int SPACING = 12;
constexpr int TEXT_WIDTH_CHARS = 60;

// Owned by the content box; the view, notice and message are its children.
struct Watch {
  WebKitWebView* view = nullptr;
  GtkWidget* notice = nullptr;
  GtkWidget* stopped = nullptr;
  GtkWidget* try_again = nullptr;
  std::function<void()> restarted;
  Restarts restarts;
  guint pending = 0;  // the idle source that acts on an end

  // A queued act_on_end would otherwise run with a pointer to a freed Watch.
  ~Watch() {
    if (pending != 0) g_source_remove(pending);
  }
};

void restart(Watch& watch) {
  if (watch.restarted) watch.restarted();
  gtk_widget_hide(watch.stopped);
  gtk_widget_show(GTK_WIDGET(watch.view));
  gtk_widget_show(watch.notice);
  webkit_web_view_load_uri(watch.view, std::string(RESTARTED_PAGE_URI).c_str());
  gtk_widget_grab_focus(GTK_WIDGET(watch.view));
}

// The notice goes too, since it says the page was started again. Focus moves to Try Again because
// the view that may have held it is now hidden.
void stop(Watch& watch) {
  gtk_widget_hide(watch.notice);
  gtk_widget_hide(GTK_WIDGET(watch.view));
  gtk_widget_show(watch.stopped);
  gtk_widget_grab_focus(watch.try_again);
}

gboolean act_on_end(gpointer data) noexcept {
  auto& watch = *static_cast<Watch*>(data);
  // The source ends with this call, so its id is cleared first; a stale id would make
  // on_terminated ignore later ends and have ~Watch remove a source that is gone.
  watch.pending = 0;
  if (watch.restarts.again(Restarts::Clock::now())) {
    restart(watch);
  } else {
    stop(watch);
  }
  return G_SOURCE_REMOVE;
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                   gpointer data) noexcept {
  auto& watch = *static_cast<Watch*>(data);
  // The app's own ending of the process, or the window going away, is not a crash.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (gtk_widget_in_destruction(GTK_WIDGET(view)) || watch.pending != 0) return;
  // Out of WebKit's signal before the view loads again.
  watch.pending = g_idle_add(act_on_end, &watch);
}

void on_try_again(GtkButton*, gpointer data) noexcept {
  auto& watch = *static_cast<Watch*>(data);
  // Without this the next end would be judged together with the old ones and could bring the
  // message straight back; now two more ends within a minute are restarted before the third stops
  // the page.
  watch.restarts.forget();
  restart(watch);
}

void on_quit(GtkButton* button, gpointer) noexcept {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(button));
  if (GTK_IS_WINDOW(window)) quit_app(GTK_WINDOW(window));
}

// Hidden, not destroyed: Watch keeps the pointer and restart shows the same bar again.
void on_notice_response(GtkInfoBar* bar, gint, gpointer) noexcept {
  gtk_widget_hide(GTK_WIDGET(bar));
}

GtkWidget* wrapped_label(std::string_view text) {
  GtkWidget* label = gtk_label_new(std::string(text).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), TEXT_WIDTH_CHARS);
  return label;
}

GtkWidget* make_notice(Watch& watch) {
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_WARNING);
  GtkWidget* label = wrapped_label(PAGE_RESTARTED);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  // A named button rather than the bare close icon, so a screen reader can say what it does.
  gtk_info_bar_add_button(GTK_INFO_BAR(bar), std::string(CLOSE).c_str(), GTK_RESPONSE_CLOSE);
  g_signal_connect(bar, "response", G_CALLBACK(on_notice_response), &watch);
  // Showing everything first marks the label and button visible, so restart needs only
  // gtk_widget_show on the bar.
  gtk_widget_show_all(bar);
  gtk_widget_hide(bar);
  return bar;
}

GtkWidget* make_stopped(Watch& watch) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, SPACING);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_vexpand(box, TRUE);

  GtkWidget* heading = gtk_label_new(nullptr);
  glib_raii::Text markup(
      g_markup_printf_escaped("<big><b>%s</b></big>", std::string(PAGE_STOPPED).c_str()));
  gtk_label_set_markup(GTK_LABEL(heading), markup.get());
  GtkWidget* text = wrapped_label(PAGE_STOPPED_TEXT);
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);

  GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_box_set_spacing(GTK_BOX(buttons), SPACING);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_CENTER);
  watch.try_again = gtk_button_new_with_label(std::string(TRY_AGAIN_BUTTON).c_str());
  GtkWidget* quit = gtk_button_new_with_label(std::string(QUIT).c_str());
  g_signal_connect(watch.try_again, "clicked", G_CALLBACK(on_try_again), &watch);
  g_signal_connect(quit, "clicked", G_CALLBACK(on_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(buttons), watch.try_again);
  gtk_container_add(GTK_CONTAINER(buttons), quit);

  gtk_container_add(GTK_CONTAINER(box), heading);
  gtk_container_add(GTK_CONTAINER(box), text);
  gtk_container_add(GTK_CONTAINER(box), buttons);
  gtk_widget_show_all(box);
  gtk_widget_hide(box);
  return box;
}

void free_watch(gpointer data) noexcept {
  delete static_cast<Watch*>(data);
}

}  // namespace

// The returned box is not shown yet. Show it with gtk_widget_show, since gtk_widget_show_all would
// also reveal the notice and the stopped message.
GtkWidget* watch_page(WebKitWebView* view, std::function<void()> restarted) {
  auto* watch = new Watch{};
  watch->view = view;
  watch->restarted = std::move(restarted);

  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The content box frees the watch once it is finalised, after its children are gone.
  g_object_set_data_full(G_OBJECT(content), "preview-page-watch", watch, free_watch);
  watch->notice = make_notice(*watch);
  watch->stopped = make_stopped(*watch);
  gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
  gtk_box_pack_start(GTK_BOX(content), watch->notice, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), GTK_WIDGET(view), TRUE, TRUE, 0);
  // The view and this message both expand, but restart and stop keep one of them hidden, so the
  // other fills the space.
  gtk_box_pack_start(GTK_BOX(content), watch->stopped, TRUE, TRUE, 0);
  gtk_widget_show(GTK_WIDGET(view));
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), watch);
  return content;
}

}  // namespace preview::shell
