#include "preview/shell/window.hpp"

#include <utility>

#include <webkit2/webkit2.h>

namespace preview::shell {
namespace {

struct Job {
  std::weak_ptr<ShellWindow> window;
  std::function<void(WebKitWebView*)> run;
};

gboolean run_job(gpointer data) noexcept {
  auto* job = static_cast<Job*>(data);
  auto window = job->window.lock();
  job->run(window ? window->view() : nullptr);
  return G_SOURCE_REMOVE;
}

// Also runs when the loop ends without running the job: dropping it tells the waiter so.
void drop_job(gpointer data) noexcept {
  delete static_cast<Job*>(data);
}

void on_view_gone(gpointer data, GObject*) noexcept {
  auto* holder = static_cast<std::weak_ptr<ShellWindow>*>(data);
  if (auto window = holder->lock()) window->forget_view();
  delete holder;
}

}  // namespace

std::shared_ptr<ShellWindow> ShellWindow::make(WebKitWebView* view) {
  std::shared_ptr<ShellWindow> window(new ShellWindow(view));
  // A weak reference: the window's state outlives the view, never the other way round.
  auto* holder = new std::weak_ptr<ShellWindow>(window);
  g_object_weak_ref(G_OBJECT(view), on_view_gone, holder);
  return window;
}

void ShellWindow::forget_view() {
  std::lock_guard lock(mutex_);
  open_ = false;
  view_ = nullptr;
}

std::expected<void, std::string> ShellWindow::run_on_main(std::function<void(WebKitWebView*)> job) {
  {
    std::lock_guard lock(mutex_);
    if (!open_) return std::unexpected(std::string(WINDOW_CLOSED));
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new Job{weak_from_this(), std::move(job)}, drop_job);
  return {};
}

}  // namespace preview::shell
