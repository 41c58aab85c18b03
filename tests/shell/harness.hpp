// Helpers for driving real GTK windows and WebKit views from tests.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include "preview/shell/context.hpp"

namespace shell_test {

using namespace std::chrono_literals;

// Runs the main loop until `done` holds or the time is up; says whether it held.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);
// Runs the main loop for a while.
void spin_for(std::chrono::milliseconds time);

// The test pages' files, embedded like the app's own.
const preview::shell::Context& test_context();

// A shown window holding a view; destroyed at the end.
struct Shown {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;

  explicit Shown(WebKitWebView* view, int width = 800, int height = 600);
  ~Shown();
  Shown(const Shown&) = delete;
  Shown& operator=(const Shown&) = delete;

  // Loads an address and waits for the load to finish; says whether it did.
  bool load(const std::string& uri);
  // Runs the body of an async function in the page; its result as JSON text, or "error: ...".
  std::string js(const std::string& body);
};

// A loopback HTTP server that counts what reaches it.
class Loopback {
 public:
  Loopback();
  ~Loopback();
  std::string url(const std::string& path = "/") const;
  int hits() const { return hits_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::atomic<int> hits_{0};
  std::thread thread_;
};

}  // namespace shell_test
