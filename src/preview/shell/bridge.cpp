#include "preview/shell/bridge.hpp"

#include <atomic>
#include <memory>
#include <utility>

#include <webkit2/webkit2.h>

#include "glib_raii/owned.hpp"

#include "preview/call/envelope.hpp"
#include "preview/shell/site.hpp"

namespace preview::shell {

namespace {

using Reply = glib_raii::Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// WebKit's reply and the script context it belongs to; touched only on the window's thread.
struct ReplyTo {
  Reply reply;
  glib_raii::Object<JSCContext> context;
  std::string json;
};

void answer(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& json) {
  glib_raii::Object<JSCValue> value(jsc_value_new_from_json(context, json.c_str()));
  if (value) {
    webkit_script_message_reply_return_value(reply, value.get());
  } else {
    webkit_script_message_reply_return_error_message(reply, NO_ANSWER.data());
  }
}

gboolean send_reply(gpointer data) noexcept {
  auto* to = static_cast<ReplyTo*>(data);
  answer(to->reply.get(), to->context.get(), to->json);
  return G_SOURCE_REMOVE;
}

// Also when the loop ends before the reply is sent.
void drop_reply(gpointer data) noexcept {
  delete static_cast<ReplyTo*>(data);
}

// Replies exactly once, from any thread, by queueing the reply on the window's thread. A call
// dropped without settling still gets an answer, so the page's promise never hangs.
class Pending {
 public:
  Pending(WebKitScriptMessageReply* reply, JSCContext* context)
      : to_(new ReplyTo{
            Reply(webkit_script_message_reply_ref(reply)), glib_raii::ref(context), {}}) {}
  ~Pending() { send(Rejected{std::string(NO_ANSWER)}); }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  void send(const Outcome& outcome) {
    ReplyTo* to = to_.exchange(nullptr);
    if (!to) return;
    to->json = call::reply_text(outcome);
    g_idle_add_full(G_PRIORITY_DEFAULT, send_reply, to, drop_reply);
  }

 private:
  std::atomic<ReplyTo*> to_;
};

struct Bridge {
  WebKitWebView* view;
  Dispatch dispatch;
  std::shared_ptr<Window> window;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) noexcept {
  auto* bridge = static_cast<Bridge*>(data);
  JSCContext* context = jsc_value_get_context(value);
  // The UI side is not told which frame sent a message; the page is the app's own only while
  // the main frame is on the app's origin, and the page may hold no frames (frame-src 'none').
  const char* page = webkit_web_view_get_uri(bridge->view);
  if (page == nullptr || !is_app_uri(page)) {
    answer(reply, context, call::reply_text(Rejected{std::string(NOT_OUR_PAGE)}));
    return TRUE;
  }
  glib_raii::Text json(jsc_value_to_json(value, 0));
  auto call = call::read_message(json ? json.get() : "");
  if (!call) {
    answer(reply, context, call::reply_text(Rejected{std::move(call).error()}));
    return TRUE;
  }
  auto pending = std::make_shared<Pending>(reply, context);
  bridge->dispatch(call->cmd, call->args, bridge->window,
                   [pending](Outcome outcome) { pending->send(outcome); });
  return TRUE;
}

void free_bridge(gpointer data, GClosure*) noexcept {
  delete static_cast<Bridge*>(data);
}

}  // namespace

void attach_bridge(WebKitWebView* view, Dispatch dispatch, std::shared_ptr<Window> window) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  auto* bridge = new Bridge{view, std::move(dispatch), std::move(window)};
  std::string signal = "script-message-with-reply-received::" + std::string(HANDLER);
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_message), bridge, free_bridge,
                        GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, std::string(HANDLER).c_str(), nullptr);
}

}  // namespace preview::shell
