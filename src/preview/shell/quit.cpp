/*
 * Puts a question between a request to leave and its effect. Closing the window arrives at
 * on_delete and Quit at quit_app; both consult the Guard stored on the window, and ask opens a
 * dialog if there is something to lose. The dialog does not block: the request is held back at
 * once, and on_answer quits the whole application later if the person confirms.
 */
#include "preview/shell/quit.hpp"

#include <string>
#include <utility>

#include <gtk/gtk.h>

namespace preview::shell {
namespace {

constexpr const char* GUARD_KEY = "preview-quit-guard";

struct Guard {
  std::function<bool()> unsaved;
  GtkWidget* dialog = nullptr;  // the question while it is open
  bool leaving = false;         // the person chose Quit Anyway
};

Guard* guard_of(GtkWindow* window) {
  return static_cast<Guard*>(g_object_get_data(G_OBJECT(window), GUARD_KEY));
}

// A window without a guard, or with an empty callback, is not asked about. The leaving flag is
// tested before the callback, so once Quit Anyway is chosen no second question comes up.
bool must_ask(const Guard* guard) {
  return guard != nullptr && !guard->leaving && guard->unsaved && guard->unsaved();
}

void leave(GtkWindow* window) {
  if (GtkApplication* app = gtk_window_get_application(window)) {
    g_application_quit(G_APPLICATION(app));
  }
}

void on_answer(GtkDialog* dialog, gint response, gpointer data) noexcept {
  auto* window = GTK_WINDOW(data);
  Guard* guard = guard_of(window);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (guard == nullptr) return;
  guard->dialog = nullptr;
  // Escape and the dialog's own close button give other codes, so they count as staying, like
  // Cancel.
  if (response != GTK_RESPONSE_ACCEPT) return;
  guard->leaving = true;
  leave(window);
}

void ask(GtkWindow* window, Guard& guard) {
  // A repeated request brings the open question forward instead of stacking another.
  if (guard.dialog != nullptr) {
    gtk_window_present(GTK_WINDOW(guard.dialog));
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(
      window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", std::string(QUIT_HEADING).c_str());
  // Titled too, so a window list names it.
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(QUIT_HEADING).c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           std::string(QUIT_TEXT).c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(QUIT_CANCEL).c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(QUIT_ANYWAY).c_str(), GTK_RESPONSE_ACCEPT);
  // Return and Escape keep the conversation.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(on_answer), window);
  guard.dialog = dialog;
  gtk_widget_show(dialog);
  if (GtkWidget* cancel =
          gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL)) {
    gtk_widget_grab_focus(cancel);
  }
}

// TRUE stops GTK's default handling, which would destroy the window while the question is open.
gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer) noexcept {
  auto* window = GTK_WINDOW(widget);
  Guard* guard = guard_of(window);
  if (!must_ask(guard)) return FALSE;
  ask(window, *guard);
  return TRUE;
}

void free_guard(gpointer data) noexcept {
  delete static_cast<Guard*>(data);
}

}  // namespace

// Call once per window: a second call frees the earlier Guard, with its record of an open dialog,
// and connects on_delete again.
void guard_quit(GtkWindow* window, std::function<bool()> unsaved) {
  g_object_set_data_full(G_OBJECT(window), GUARD_KEY, new Guard{std::move(unsaved)}, free_guard);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
}

void quit_app(GtkWindow* window) {
  Guard* guard = guard_of(window);
  if (must_ask(guard)) {
    ask(window, *guard);
  } else {
    leave(window);
  }
}

}  // namespace preview::shell
