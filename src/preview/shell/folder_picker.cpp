#include "preview/shell/folder_picker.hpp"

#include <future>

#include <gtk/gtk.h>

#include "glib_raii/owned.hpp"

namespace preview::shell {
namespace {

using Answer = std::expected<plan_doc::Pick, std::string>;

// One folder window, from showing it to its answer; lives on the window's thread.
struct Asking {
  explicit Asking(std::promise<Answer> promise) : answer(std::move(promise)) {}

  std::promise<Answer> answer;
  bool answered = false;
  glib_raii::Object<GtkFileChooserNative> chooser;
  GtkWindow* parent = nullptr;
  gulong parent_gone = 0;

  void finish(Answer value) {
    if (answered) return;
    answered = true;
    answer.set_value(std::move(value));
    if (parent && parent_gone) g_signal_handler_disconnect(parent, parent_gone);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser.get()));
    delete this;
  }
};

plan_doc::Pick chosen(GtkFileChooser* chooser) {
  glib_raii::Object<GFile> file(gtk_file_chooser_get_file(chooser));
  if (!file) return plan_doc::Cancelled{};
  if (glib_raii::Text path{g_file_get_path(file.get())}) return std::filesystem::path(path.get());
  glib_raii::Text name(g_file_get_parse_name(file.get()));
  return plan_doc::NotAPath{name ? name.get() : ""};
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) noexcept {
  auto* asking = static_cast<Asking*>(data);
  asking->finish(response == GTK_RESPONSE_ACCEPT ? chosen(GTK_FILE_CHOOSER(dialog))
                                                 : plan_doc::Pick(plan_doc::Cancelled{}));
}

// The folder a path typed in the location entry names, when it names one: absolute, from the
// home folder (~), or inside the folder shown.
std::optional<std::filesystem::path> typed_folder(GtkFileChooser* chooser, const char* typed) {
  std::string text = typed ? typed : "";
  if (text.empty()) return std::nullopt;
  std::filesystem::path path;
  if (text == "~" || text.starts_with("~/")) {
    path = std::filesystem::path(g_get_home_dir()) / text.substr(text == "~" ? 1 : 2);
  } else if (text.starts_with('/')) {
    path = text;
  } else {
    glib_raii::Text shown(gtk_file_chooser_get_current_folder(chooser));
    if (!shown) return std::nullopt;
    path = std::filesystem::path(shown.get()) / text;
  }
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return std::nullopt;
  auto canonical = std::filesystem::canonical(path, error);
  return error ? path.lexically_normal() : canonical;
}

// GTK 3's chooser takes Return in its location entry as going into the folder typed; a person
// who typed a folder's path means that folder.
gboolean on_key(GtkWidget* dialog, GdkEventKey* event, gpointer data) noexcept {
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter) return FALSE;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  if (!GTK_IS_ENTRY(focus)) return FALSE;
  auto folder = typed_folder(GTK_FILE_CHOOSER(dialog), gtk_entry_get_text(GTK_ENTRY(focus)));
  if (!folder) return FALSE;
  static_cast<Asking*>(data)->finish(std::move(*folder));
  return TRUE;
}

// Where no portal answers, the native chooser is GTK's own dialog, over our window.
GtkWidget* own_dialog(GtkWindow* parent) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* at = windows; at && !found; at = at->next) {
    auto* window = GTK_WIDGET(at->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(window) &&
        gtk_window_get_transient_for(GTK_WINDOW(window)) == parent)
      found = window;
  }
  g_list_free(windows);
  return found;
}

// The window closing takes its folder window with it; the save sees a cancel, not a hang.
void on_parent_gone(GtkWidget*, gpointer data) noexcept {
  static_cast<Asking*>(data)->finish(plan_doc::Cancelled{});
}

}  // namespace

std::expected<plan_doc::Pick, std::string> GtkFolderPicker::pick(
    const std::string& title, const std::optional<std::filesystem::path>& start) {
  std::optional<std::filesystem::path> from = start;
  {
    std::lock_guard lock(mutex_);
    std::error_code error;
    if (last_ && std::filesystem::is_directory(*last_, error)) from = last_;
  }
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = promise->get_future();
  auto handed = window_->run_on_main([promise, title, start = from](WebKitWebView* web_view) {
    auto* asking = new Asking(std::move(*promise));
    if (web_view) {
      GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(web_view));
      if (GTK_IS_WINDOW(top)) asking->parent = GTK_WINDOW(top);
    }
    asking->chooser.reset(gtk_file_chooser_native_new(title.c_str(), asking->parent,
                                                      GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                      CHOOSE.data(), nullptr));
    GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(asking->chooser.get());
    gtk_native_dialog_set_modal(dialog, TRUE);
    if (start) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start->c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), asking);
    if (asking->parent) {
      asking->parent_gone =
          g_signal_connect(asking->parent, "destroy", G_CALLBACK(on_parent_gone), asking);
    }
    gtk_native_dialog_show(dialog);
    if (GtkWidget* own = own_dialog(asking->parent))
      g_signal_connect(own, "key-press-event", G_CALLBACK(on_key), asking);
  });
  if (!handed) return std::unexpected(handed.error());
  try {
    Answer got = answer.get();
    if (got) {
      if (const auto* folder = std::get_if<std::filesystem::path>(&*got)) {
        std::lock_guard lock(mutex_);
        last_ = *folder;
      }
    }
    return got;
  } catch (const std::future_error&) {
    // The job was dropped before it ran.
    return std::unexpected(std::string(PICKER_DROPPED));
  }
}

}  // namespace preview::shell
