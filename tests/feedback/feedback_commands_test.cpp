// The picture and feedback commands, with the real state, a stand-in window and the scripted
// service.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "preview/feedback/commands/feedback_commands.hpp"
#include "preview/report/base64.hpp"
#include "report/harness.hpp"

namespace {

using harness::Harness;
using harness::ok_answer;
using nlohmann::json;
using preview::feedback::Png;
using preview::feedback::Taken;
using preview::feedback::TakeSnapshot;
using namespace std::chrono_literals;

// Runs each job on a thread of its own, as the window's event loop would.
class LoopWindow final : public preview::Window {
 public:
  LoopWindow() : loop_([this] { run(); }) {}
  // The flag is set under the mutex so that run() can't check it, miss the change and then sleep
  // through the wake-up. The join waits for jobs still queued, since run() empties the queue
  // before it stops.
  ~LoopWindow() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    loop_.join();
  }
  std::expected<void, std::string> run_on_main(std::function<void(void*)> job) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
    return {};
  }
  std::thread::id thread() const { return loop_.get_id(); }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // An empty queue after the wait can only mean stopping, so jobs posted before the destructor
      // ran still get their turn.
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      // The mutex is released while the job runs, so the job may itself call run_on_main without
      // deadlocking.
      lock.unlock();
      job(this);  // stands in for the platform web view
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void(void*)>> jobs_;
  bool stopping_ = false;
  // Declared last because members are built in this order: the thread starts in run() at once and
  // needs the mutex, the queue and the flag to exist.
  std::thread loop_;
};

// Fails at once without running the job. Its text should reach the caller after the words
// "reaching the window: ".
class RefusingWindow final : public preview::Window {
 public:
  std::expected<void, std::string> run_on_main(std::function<void(void*)>) override {
    return std::unexpected(std::string("the window is closing"));
  }
};

// Takes the job and lets it go without running it.
class DroppingWindow final : public preview::Window {
 public:
  std::expected<void, std::string> run_on_main(std::function<void(void*)> job) override {
    // Moving the job into a local destroys it on return, along with whatever it captured, although
    // the caller is told that it was accepted. The waiting call has to notice that no answer can
    // come any more.
    std::function<void(void*)> gone = std::move(job);
    return {};
  }
};

// The mark is the only byte that differs, so a test can tell which picture was kept or sent.
Png png(std::uint8_t mark) {
  return {0x89, 'P', 'N', 'G', mark};
}

// Answers before the snapshot call returns, on the thread that runs the job. The value may be an
// error as well as a picture.
TakeSnapshot giving(Taken taken) {
  return [taken](void*, std::function<void(Taken)> done) { done(taken); };
}

// Calls the picture command directly rather than by name, so that a test can choose the snapshot
// and the wait. It blocks until the command finishes and folds an error into the same Outcome as a
// success, which lets the helpers below read both.
preview::Outcome take(Harness& h, std::shared_ptr<preview::Window> window, TakeSnapshot snapshot,
                      runtime::Duration wait = preview::feedback::PICTURE_WAIT) {
  preview::call::Call call{h.state(), h.runtime, preview::call::Args(), std::move(window)};
  auto result = runtime::block_on(
      h.runtime, preview::feedback::take_picture_with(std::move(call), std::move(snapshot), wait));
  if (!result) return std::move(result).error();
  return std::move(*result);
}

std::optional<Png> stored(Harness& h) {
  // The lambda returns by value, so what leaves is a copy of the slot and not a reference into the
  // shared state.
  return h.with(h.state().picture, [](auto& slot) { return slot; });
}

std::string details_of(const preview::Outcome& outcome) {
  const auto* problem = harness::problem_of(outcome);
  // The fallback text makes an unexpected success show up as a mismatch in the comparison instead
  // of a null dereference.
  return problem ? problem->details() : "(no problem)";
}

TEST(TakePicture, KeepsTheLatestPictureAndGivesADataUrl) {
  Harness h;
  auto window = std::make_shared<LoopWindow>();
  std::thread::id ran_on;
  auto snapshot = [&](std::uint8_t mark) -> TakeSnapshot {
    return [&ran_on, mark](void* web_view, std::function<void(Taken)> done) {
      ran_on = std::this_thread::get_id();
      EXPECT_NE(web_view, nullptr);
      done(png(mark));
    };
  };
  const auto first = take(h, window, snapshot(1));
  ASSERT_TRUE(harness::ok_of(first));
  EXPECT_EQ(*harness::ok_of(first), "data:image/png;base64," + preview::report::base64(png(1)));
  // The snapshot must run on the window's own thread, not on the one that made the call.
  EXPECT_EQ(ran_on, window->thread());
  // The slot holds one picture, so the second take replaces the first.
  take(h, window, snapshot(2));
  EXPECT_EQ(stored(h), png(2));
}

TEST(TakePicture, Failures) {
  Harness h;
  // A picture is already in place, so each failing case can show that it leaves the earlier one
  // untouched.
  h.with(h.state().picture, [](auto& slot) { slot = png(7); });
  auto window = std::make_shared<LoopWindow>();
  // A snapshot that never answers, keeping its handler alive.
  std::vector<std::function<void(Taken)>> kept;
  // The handler is stored from the window's thread and read later from the test's thread.
  std::mutex kept_mutex;
  TakeSnapshot silent = [&](void*, std::function<void(Taken)> done) {
    std::lock_guard lock(kept_mutex);
    kept.push_back(std::move(done));
  };
  // Two different losses share one message: the whole job is dropped, or the job runs but lets its
  // handler go unanswered. A snapshot's own error is passed on unchanged. The silent case keeps
  // its handler alive, so only the time limit can end it.
  struct Case {
    std::shared_ptr<preview::Window> window;
    TakeSnapshot snapshot;
    std::string details;
  } cases[] = {
      {nullptr, giving(png(1)), "reaching the window: no window made this call"},
      {std::make_shared<RefusingWindow>(), giving(png(1)),
       "reaching the window: the window is closing"},
      {std::make_shared<DroppingWindow>(), giving(png(1)),
       "the window stopped before its picture was ready"},
      {window, [](void*, std::function<void(Taken)>) {},
       "the window stopped before its picture was ready"},
      {window, giving(std::unexpected(std::string("WebKit couldn't take the picture: gone"))),
       "WebKit couldn't take the picture: gone"},
      {window, silent, "the window didn't draw its picture in time"},
  };
  for (const auto& c : cases) {
    // A short wait replaces the default so that the silent case ends after 300 milliseconds.
    const auto outcome = take(h, c.window, c.snapshot, 300ms);
    EXPECT_EQ(details_of(outcome), c.details);
    const auto* problem = harness::problem_of(outcome);
    if (problem) {
      EXPECT_EQ(problem->message(), preview::GENERAL_MESSAGE);
    }
    EXPECT_EQ(stored(h), png(7)) << c.details;
  }
  // A picture that comes after the wait goes nowhere.
  std::lock_guard lock(kept_mutex);
  // Only the silent case stores a handler, and it ran once.
  ASSERT_EQ(kept.size(), 1u);
  // The call has already given up, so this late answer must neither crash nor replace picture 7
  // with picture 9.
  kept.front()(png(9));
  EXPECT_EQ(stored(h), png(7));
}

// This build's own snapshot job, through the dispatcher: the stand-in window has no web view.
TEST(TakePicture, ThroughTheDispatcher) {
  Harness h;
  class NoWebView final : public preview::Window {
   public:
    std::expected<void, std::string> run_on_main(std::function<void(void*)> job) override {
      // The join makes the job finish before run_on_main returns, and the null pointer plays the
      // missing web view.
      std::thread([job = std::move(job)] { job(nullptr); }).join();
      return {};
    }
  };
  EXPECT_EQ(details_of(h.call("take_picture", json::object(), std::make_shared<NoWebView>())),
            "Orrin's window had no web view to take a picture of");
  EXPECT_EQ(details_of(h.call("take_picture")), "reaching the window: no window made this call");
}

// The picture member is only a yes or no. The bytes themselves come from the slot in the state,
// which a test fills beforehand.
json note(const std::string& text, bool picture, const char* kind = "broke") {
  return {{"kind", kind}, {"text", text}, {"picture", picture}};
}

TEST(SendFeedback, SendsTheLatestPictureThenEmptiesTheSlot) {
  Harness h;
  auto window = std::make_shared<LoopWindow>();
  take(h, window, giving(png(1)));
  take(h, window, giving(png(2)));
  h.service.reply(ok_answer("id", "f1"));
  EXPECT_TRUE(h.ok("send_feedback", note("  It broke here.\n", true)).is_null());
  const auto requests = h.service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/feedback");
  const auto body = json::parse(requests[0].body);
  // The ID is taken from the request itself because the test doesn't know it in advance. All the
  // rest, including member order and the trimmed text, is compared exactly, and the picture must
  // be the second one taken.
  EXPECT_EQ(requests[0].body, R"({"appVersion":"0.1.0","kind":"broke","macId":")" +
                                  body["macId"].get<std::string>() + R"(","picture":")" +
                                  preview::report::base64(png(2)) +
                                  R"(","source":"preview","text":"It broke here."})");
  EXPECT_EQ(stored(h), std::nullopt);
}

TEST(SendFeedback, PictureRules) {
  Harness h;
  h.with(h.state().picture, [](auto& slot) { slot = png(1); });
  EXPECT_TRUE(h.ok("drop_picture").is_null());
  // Dropping again with the slot already empty succeeds too.
  EXPECT_TRUE(h.ok("drop_picture").is_null());
  // Asking for a picture when none is stored fails before anything is sent, which the empty
  // request list confirms.
  EXPECT_EQ(h.problem("send_feedback", note("words", true)).details(),
            "the picture to send wasn't taken");
  EXPECT_TRUE(h.service.requests().empty());

  // Not asked for, so not sent, yet a successful note empties the slot all the same.
  h.with(h.state().picture, [](auto& slot) { slot = png(1); });
  h.service.reply(ok_answer("id", "f"));
  h.ok("send_feedback", note("words", false, "looks"));
  EXPECT_FALSE(h.bodies().back().contains("picture"));
  EXPECT_EQ(h.bodies().back()["kind"], "looks");
  EXPECT_EQ(stored(h), std::nullopt);
}

TEST(SendFeedback, TextRules) {
  Harness h;
  // Every request would be answered well, so the refusals below can't come from the service.
  h.service.otherwise(ok_answer("id", "f"));
  std::string emoji;
  for (int i = 0; i < 4000; ++i) emoji += "\U0001F41B";
  h.ok("send_feedback", note(emoji, false, "confused"));
  EXPECT_EQ(h.bodies().back()["text"], emoji);

  EXPECT_EQ(h.problem("send_feedback", note(std::string(4001, 'a'), false)).details(),
            "the note is longer than 4000 characters");
  EXPECT_EQ(h.problem("send_feedback", note("  \n ", false)).details(),
            "a note needs some words or a picture");
  // Still the one request from the emoji note: both refused notes stopped before the network.
  EXPECT_EQ(h.service.requests().size(), 1u);

  h.with(h.state().picture, [](auto& slot) { slot = png(3); });
  // The same blank text that was refused above is accepted once a picture goes with it, and is
  // sent as an empty string.
  h.ok("send_feedback", note("  \n ", true));
  EXPECT_EQ(h.bodies().back()["text"], "");
  EXPECT_TRUE(h.bodies().back().contains("picture"));
}

TEST(SendFeedback, AFailedSendKeepsThePicture) {
  Harness h;
  h.with(h.state().picture, [](auto& slot) { slot = png(4); });
  // The status and the message inside the body both end up in the details, as "503: later".
  h.service.reply({.status = 503, .body = R"({"status":"error","message":"later"})"});
  EXPECT_EQ(h.problem("send_feedback", note("words", true)).details(),
            "the server answered 503: later");
  EXPECT_EQ(stored(h), png(4));

  // A second harness with its own state points at a port where nothing listens, so the connection
  // itself fails rather than the answer.
  Harness offline(
      {.service_url = "http://127.0.0.1:" + std::to_string(test_support::closed_port())});
  offline.with(offline.state().picture, [](auto& slot) { slot = png(5); });
  const auto problem = offline.problem("send_feedback", note("words", true));
  EXPECT_EQ(problem.message(), preview::LOCAL_OFFLINE_MESSAGE);
  EXPECT_EQ(stored(offline), png(5));

  // The same note goes out with its picture once the service answers.
  h.service.reply(ok_answer("id", "f"));
  // No picture is taken again here: the bytes sent are the ones that survived the 503.
  h.ok("send_feedback", note("words", true));
  EXPECT_EQ(h.bodies().back()["picture"], preview::report::base64(png(4)));
}

TEST(SendFeedback, ARefusedServerAddressIsCopied) {
  // This address is plain http and isn't the local computer, so the note is refused, and the
  // details end with the address as it was given.
  Harness h({.service_url = "http://example.com"});
  EXPECT_EQ(
      h.problem("send_feedback", note("words", false)).details(),
      "the preview's server address must start with https:// (or be this computer for testing): "
      "http://example.com");
}

}  // namespace
