// Calls from the page through WebKit script messages to a dispatcher and back.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "glib_raii/owned.hpp"
#include "harness.hpp"
#include "preview/call/envelope.hpp"
#include "preview/shell/bridge.hpp"
#include "preview/shell/site.hpp"
#include "preview/shell/web_view.hpp"
#include "preview/shell/window.hpp"

namespace {

using namespace shell_test;
using nlohmann::json;
using preview::Outcome;
using preview::Problem;
using preview::ProblemKind;
using preview::Rejected;

// A dispatcher that records each call and settles it on a thread of its own, as the runtime
// would, with whatever the test says.
struct FakeDispatch {
  struct Call {
    std::string name;
    json args;
    bool had_window;
  };
  // Guards calls, which the tests read through count() while the dispatcher may still be adding to
  // it.
  std::mutex mutex;
  std::vector<Call> calls;
  // Runs on the call's own thread with the mutex free, so answers may overlap. Set it before the
  // page can call, since an empty function would throw there.
  std::function<std::optional<Outcome>(const std::string&, const json&)> answer;
  std::vector<std::thread> threads;

  // The threads use this object's answer, so each must finish before the members go.
  ~FakeDispatch() {
    for (auto& thread : threads) thread.join();
  }

  // The returned function keeps a pointer to this object, which must outlive whatever holds the
  // function.
  preview::Dispatch dispatch() {
    return [this](const std::string& name, const json& args,
                  std::shared_ptr<preview::Window> window, preview::Settle settle) {
      {
        // The call is recorded before its thread starts, so once the page has a reply, count()
        // already includes that call.
        std::lock_guard lock(mutex);
        calls.push_back({name, args, window != nullptr});
      }
      // The name and arguments are copied because the references may not last until the thread
      // runs; the settle moves in, so dropping the closure drops it too.
      threads.emplace_back([this, name, args, settle = std::move(settle)]() mutable {
        // No outcome: the settle is dropped unanswered.
        if (auto outcome = answer(name, args)) settle(*outcome);
      });
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};

// Members are destroyed in reverse order, so shown goes before fake, whose dispatcher the bridge
// was given.
struct BridgedPage {
  FakeDispatch fake;
  std::unique_ptr<Shown> shown;

  // The bridge is attached before anything loads. Loading is left to each test, which first sets
  // fake.answer.
  BridgedPage() {
    WebKitWebView* view = preview::shell::make_web_view(test_context());
    preview::shell::attach_bridge(view, fake.dispatch(), preview::shell::ShellWindow::make(view));
    shown = std::make_unique<Shown>(view);
  }
  // Takes JavaScript source, not JSON, so a test can pass values such as 42 or an unquoted key. A
  // reply that isn't JSON fails the test and comes back as a discarded value instead of throwing.
  json post(const std::string& message_js) {
    const std::string text = shown->js("return await window.post(" + message_js + ")");
    json answer = json::parse(text, nullptr, false);
    if (answer.is_discarded()) ADD_FAILURE() << "the page answered " << text;
    return answer;
  }
};

// A refusal is a value the page's promise resolves with, not a promise rejection, hence "rejected"
// inside "resolved".
json rejected(std::string_view text) {
  return {{"resolved", {{"rejected", text}}}};
}

TEST(Bridge, MessagesOfTheWrongShapeAreRejectedWithoutACall) {
  BridgedPage page;
  // No call is expected, but a working answer means one that slips through shows up in the count
  // instead of throwing on a thread.
  page.fake.answer = [](auto&, auto&) { return Outcome(nlohmann::ordered_json(nullptr)); };
  ASSERT_TRUE(page.shown->load(std::string(preview::shell::PAGE_URI)));

  // The cases go from the outside in: the message itself, then cmd, then args. An array is not
  // accepted as an object at either level, and null args count the same as absent ones.
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {"42", preview::call::NOT_AN_OBJECT},
      {"'set_name'", preview::call::NOT_AN_OBJECT},
      {"null", preview::call::NOT_AN_OBJECT},
      {"[{cmd: 'set_name', args: {}}]", preview::call::NOT_AN_OBJECT},
      {"{args: {}}", preview::call::NO_COMMAND_NAME},
      {"{cmd: 7, args: {}}", preview::call::NO_COMMAND_NAME},
      {"{cmd: null, args: {}}", preview::call::NO_COMMAND_NAME},
      {"{cmd: 'set_name'}", preview::call::NO_ARGUMENTS},
      {"{cmd: 'set_name', args: []}", preview::call::NO_ARGUMENTS},
      {"{cmd: 'set_name', args: 'Ada'}", preview::call::NO_ARGUMENTS},
      {"{cmd: 'set_name', args: null}", preview::call::NO_ARGUMENTS},
  };
  for (const auto& [message, text] : cases) {
    SCOPED_TRACE(message);
    EXPECT_EQ(page.post(message), rejected(text));
  }
  EXPECT_EQ(page.fake.count(), 0u);
}

TEST(Bridge, EachOutcomeReachesThePageInItsEnvelope) {
  BridgedPage page;
  page.fake.answer = [](const std::string& name, const json& args) -> std::optional<Outcome> {
    if (name == "echo") return Outcome(nlohmann::ordered_json(args));
    if (name == "fail") {
      return Outcome(Problem(ProblemKind::tool_said, "I couldn't answer that one.", "the step"));
    }
    if (name == "drop") return std::nullopt;
    return Outcome(Rejected{"there is no command called " + name});
  };
  ASSERT_TRUE(page.shown->load(std::string(preview::shell::PAGE_URI)));

  // The arguments come back as the result, so text beyond ASCII, a fraction, a boolean and a null
  // inside a list are checked in both directions.
  EXPECT_EQ(page.post("{cmd: 'echo', args: {text: 'Ça va? 🙂', n: 1.5, list: [true, null]}}"),
            json({{"resolved",
                   {{"ok", {{"text", "Ça va? 🙂"}, {"n", 1.5}, {"list", {true, nullptr}}}}}}}));
  EXPECT_EQ(page.post("{cmd: 'fail', args: {}}"),
            json({{"resolved",
                   {{"problem",
                     {{"kind", "toolSaid"},
                      {"message", "I couldn't answer that one."},
                      {"details", "the step"}}}}}}));
  EXPECT_EQ(page.post("{cmd: 'nope', args: {}}"), rejected("there is no command called nope"));
  // A call the dispatcher drops still settles, so the page never waits forever.
  EXPECT_EQ(page.post("{cmd: 'drop', args: {}}"), rejected(preview::shell::NO_ANSWER));

  // Each post waited for its reply before the next was sent, so the four calls are all recorded,
  // in sending order, and can be read here without the lock.
  ASSERT_EQ(page.fake.count(), 4u);
  EXPECT_EQ(page.fake.calls[0].name, "echo");
  EXPECT_EQ(page.fake.calls[0].args["text"], "Ça va? 🙂");
  EXPECT_TRUE(page.fake.calls[0].had_window);
}

TEST(Bridge, CallsOverlapAndSettleInAnyOrder) {
  BridgedPage page;
  // Each call sleeps for the time the page asked for, then returns the id it was sent, which ties
  // a reply to its request.
  page.fake.answer = [](const std::string&, const json& args) -> std::optional<Outcome> {
    std::this_thread::sleep_for(std::chrono::milliseconds(args["wait"].get<int>()));
    return Outcome(nlohmann::ordered_json(args["id"]));
  };
  ASSERT_TRUE(page.shown->load(std::string(preview::shell::PAGE_URI)));
  // The fake answers on its own threads; the replies must each find their own promise.
  auto replies = json::parse(page.shown->js(
      "return await Promise.all([30, 0, 15].map((wait, id) =>"
      " window.webkit.messageHandlers.orrin.postMessage({cmd: 'x', args: {id, wait}})))"));
  // Ids 0, 1 and 2 wait 30, 0 and 15 ms, so they tend to settle as 1, 2, 0. Promise.all lists
  // results in request order, so a reply given to the wrong promise would put an id out of place.
  EXPECT_EQ(replies, json::parse(R"([{"ok":0},{"ok":1},{"ok":2}])"));
}

TEST(Bridge, OnlyTheAppsOwnPageMayCall) {
  FakeDispatch fake;
  fake.answer = [](auto&, auto&) { return Outcome(nlohmann::ordered_json(nullptr)); };
  // No navigation policy here, so a page from elsewhere can be shown at all.
  const glib_raii::Object<WebKitWebContext> web_context(webkit_web_context_new());
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(), nullptr));
  preview::shell::attach_bridge(view, fake.dispatch(), preview::shell::ShellWindow::make(view));
  Shown shown(view);

  for (const char* base : {"http://localhost/preview.html", "orrin://apps/preview.html"}) {
    SCOPED_TRACE(base);
    bool finished = false;
    // The plus turns the captureless lambda into a plain function pointer, which G_CALLBACK can
    // cast; the flag therefore travels through the data pointer.
    auto on_changed = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
      if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
    };
    gulong id = g_signal_connect(view, "load-changed", G_CALLBACK(on_changed), &finished);
    // The markup is given inline with the base as its address, so nothing has to be served there.
    // The handler is connected first so that the finished event can't be missed.
    webkit_web_view_load_html(view, "<p>elsewhere</p>", base);
    ASSERT_TRUE(spin_until([&] { return finished; }));
    // The handler holds a pointer to this pass's flag, which is gone by the next pass, so it has
    // to be removed here.
    g_signal_handler_disconnect(view, id);
    // The message is well formed, so only the page's address can be the reason for refusal. It
    // goes straight to the handler instead of through window.post, so the reply has no "resolved"
    // around it.
    EXPECT_EQ(json::parse(shown.js("return await window.webkit.messageHandlers.orrin.postMessage("
                                   "{cmd: 'set_name', args: {name: 'Ada'}})")),
              json({{"rejected", preview::shell::NOT_OUR_PAGE}}));
  }
  // The refusal must come before dispatch: a call that ran and was then answered with an error
  // would be counted here.
  EXPECT_EQ(fake.count(), 0u);
}

}  // namespace
