// The window as commands see it: jobs handed to the window's thread with its web view.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "preview/call/caller.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace preview::shell {

inline constexpr std::string_view WINDOW_CLOSED = "the window has closed";

class ShellWindow final : public Window, public std::enable_shared_from_this<ShellWindow> {
 public:
  // On the window's thread; the view is forgotten when it is destroyed.
  static std::shared_ptr<ShellWindow> make(WebKitWebView* view);

  std::expected<void, std::string> run_on_main(std::function<void(void* web_view)> job) override;

  // The web view while it exists; only on the window's thread.
  WebKitWebView* view() const { return view_; }
  // The view is gone: later jobs are refused.
  void forget_view();

 private:
  explicit ShellWindow(WebKitWebView* view) : view_(view) {}

  std::mutex mutex_;
  bool open_ = true;
  WebKitWebView* view_;
};

}  // namespace preview::shell
