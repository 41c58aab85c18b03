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

// The window closing takes its folder window with it; the save sees a cancel, not a hang.
void on_parent_gone(GtkWidget*, gpointer data) noexcept {
  static_cast<Asking*>(data)->finish(plan_doc::Cancelled{});
}

}  // namespace

std::expected<plan_doc::Pick, std::string> GtkFolderPicker::pick(
    const std::string& title, const std::optional<std::filesystem::path>& start) {
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = promise->get_future();
  auto handed = window_->run_on_main([promise, title, start](void* web_view) {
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
  });
  if (!handed) return std::unexpected(handed.error());
  try {
    return answer.get();
  } catch (const std::future_error&) {
    // The job was dropped before it ran.
    return std::unexpected(std::string(PICKER_DROPPED));
  }
}

}  // namespace preview::shell
