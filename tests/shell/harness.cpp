/*
 * Runs GTK and WebKit on the test's own thread by turning the default main context by hand, since
 * no `gtk_main` is started here. `spin_until` is the base: showing a window, loading an address
 * and running script each start something asynchronous, then spin until a callback or the widget's
 * state reports the end. The loopback server instead answers from its own thread, so requests are
 * served while the test spins.
 */
#include "harness.hpp"

#include <cstdlib>

#include "embedded/shell_test_assets.hpp"
#include "glib_raii/owned.hpp"

namespace shell_test {

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // The time is looked at between calls of `done`, so a `done` that spins too, as one calling
    // `js` does, can overrun the limit. A condition that already holds passes even with a limit of
    // zero.
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void spin_for(std::chrono::milliseconds time) {
  spin_until([] { return false; }, time);
}

const preview::shell::Context& test_context() {
  static const preview::shell::Context context = [] {
    auto made = preview::shell::Context::make(preview::shell::embedded::shell_test_assets());
    if (!made) std::abort();
    return *made;
  }();
  return context;
}

Shown::Shown(WebKitWebView* web_view, int width, int height) : view(web_view) {
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); });
}

Shown::~Shown() {
  gtk_widget_destroy(window);
  spin_for(50ms);
}

bool Shown::load(const std::string& uri) {
  bool finished = false;
  auto on_changed = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
  };
  // Connected before the load starts so the end can't be missed. WebKit reports FINISHED after a
  // failed load too, so true means ended, not succeeded.
  gulong id = g_signal_connect(view, "load-changed", G_CALLBACK(on_changed), &finished);
  webkit_web_view_load_uri(view, uri.c_str());
  bool done = spin_until([&] { return finished; });
  g_signal_handler_disconnect(view, id);
  return done;
}

std::string Shown::js(const std::string& body) {
  struct Out {
    bool done = false;
    std::string text;
  } out;
  auto on_done = +[](GObject* source, GAsyncResult* result, gpointer data) {
    auto* out = static_cast<Out*>(data);
    glib_raii::Error error;
    const glib_raii::Object<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, glib_raii::out(error)));
    if (value) {
      // JSON has no undefined, so that result becomes the bare word; a string keeps its quotes, as
      // in "loaded".
      const glib_raii::Text json(
          jsc_value_is_undefined(value.get()) ? nullptr : jsc_value_to_json(value.get(), 0));
      out->text = json ? json.get() : "undefined";
    } else {
      out->text = std::string("error: ") + (error ? error->message : "none");
    }
    out->done = true;
  };
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_done, &out);
  if (!spin_until([&] { return out.done; })) return "error: timed out";
  return out.text;
}

Loopback::Loopback() {
  server_.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
    ++hits_;
    response.set_header("Access-Control-Allow-Origin", "*");
    response.set_content("reached", "text/plain");
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  // The port is bound before the thread starts, so `url` has its number once construction ends.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(1ms);
}

Loopback::~Loopback() {
  server_.stop();
  thread_.join();
}

std::string Loopback::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace shell_test
