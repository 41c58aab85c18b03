/*
 * Sets the desktop clipboard by handing a job to the window's thread and waiting on a future until
 * that job has run.
 */
#include "preview/shell/clipboard.hpp"

#include <future>

#include <gtk/gtk.h>

namespace preview::shell {

namespace {
constexpr std::string_view NOT_SET = "the text was not put on the clipboard";
}  // namespace

std::expected<void, std::string> GtkClipboard::put(const std::string& text) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> set = done->get_future();
  auto handed = window_->run_on_main([done, text](WebKitWebView*) {
    ::GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // The length counts bytes, not characters: "é" in UTF-8 is 2.
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
    gtk_clipboard_store(clipboard);
    // Comes last, so the waiting caller resumes only after the text is set.
    done->set_value();
  });
  if (!handed) return std::unexpected(handed.error());
  try {
    set.get();
  } catch (const std::future_error&) {
    // The job was dropped before it ran.
    return std::unexpected(std::string(NOT_SET));
  }
  return {};
}

}  // namespace preview::shell
