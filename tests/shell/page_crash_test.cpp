// The page's web process killed under the real app, as a WebKit fault or the kernel's OOM killer
// would: the window comes back with the conversation the app still holds and says so, and a
// page that keeps dying stops at a message with Try Again and Quit. And quitting, which would
// lose that conversation, asks first while it holds answers.
#include <gtest/gtest.h>

#include <signal.h>

#include <set>

#include "accessible_tree.hpp"
#include "processes.hpp"
#include "real_app.hpp"

namespace {

using namespace shell_test;
using namespace std::chrono_literals;
using nlohmann::json;

const std::string GREETING = "Hello! Before we start, what should I call you?";
const std::string RESTARTED =
    "The page in this window stopped unexpectedly, so Orrin Preview started it again. Your "
    "conversation with Orrin is back, as far as it had gone.";
const std::string QUIT_HEADING = "Quit Orrin Preview?";
// The question's title as xdotool's pattern: its question mark escaped.
const std::string QUIT_TITLE = "Quit Orrin Preview\\?";
const std::string QUIT_TEXT =
    "Your conversation with Orrin isn't saved, and it can't be brought back after you quit.";
const std::string STOPPED = "Orrin Preview's page keeps stopping";

// Whether the tree holds a node that passes.
bool holds(const json& tree, const NodeTest& test) {
  return first(tree, test).has_value();
}

// As `is`, and on the screen: GTK keeps hidden widgets in the tree, without this state.
NodeTest shown(const std::string& role, const std::string& name) {
  return [=](const json& node) { return is(role, name)(node) && has(node, "showing"); };
}

// A node of the page whose name or text holds these words.
std::function<bool(const json&)> in_page(const std::string& words) {
  return [=](const json& node) {
    return node.value("role", "") == "document web" && holds(node, [&](const json& n) {
             return n.value("name", "").find(words) != std::string::npos ||
                    n.value("text", "").find(words) != std::string::npos;
           });
  };
}

// Whether the process has ended and been reaped.
bool gone(pid_t pid) {
  return ::kill(pid, 0) != 0;
}

class PageCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    if (app_.port_taken()) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";
    ASSERT_TRUE(app_.start());
    ASSERT_TRUE(shows(GREETING));
  }

  void TearDown() override {
    if (app_.running()) {
      EXPECT_EQ(app_.quit(), 0);
    }
  }

  // The page's web process, if one runs; the app may run others (networking).
  std::optional<pid_t> web_process() {
    for (pid_t pid : descendants(app_.pid())) {
      if (program_of(pid).ends_with("/WebKitWebProcess")) return pid;
    }
    return std::nullopt;
  }

  // Kills the page's web process with this signal and waits for it to go; its pid. A signal the
  // process catches is sent again: JavaScriptCore takes the first SIGSEGV for one of its own
  // faults and, finding it is not, leaves the next one to end the process as a real fault does.
  pid_t kill_page(int signal) {
    auto pid = web_process();
    EXPECT_TRUE(pid.has_value()) << "no web process to kill";
    if (!pid) return -1;
    EXPECT_TRUE(wait_for([&] {
      if (web_process() != pid) return true;
      ::kill(*pid, signal);
      std::this_thread::sleep_for(300ms);
      return false;
    })) << "the web process lived on";
    killed_.insert(*pid);
    return *pid;
  }

  // Whether a web process other than the ones killed comes up within the time.
  bool new_web_process(std::chrono::milliseconds limit = 30s) {
    return wait_for(
        [&] {
          auto pid = web_process();
          return pid && !killed_.contains(*pid);
        },
        limit);
  }

  // One run of the AT-SPI probe on the app, as a screen reader reads it; its JSON.
  json probe(const std::string& command, const std::vector<std::string>& args = {}) {
    return run_probe(app_.pid(), command, args).out;
  }
  // The app's accessible tree. Without a page under it the probe waits half a minute for one.
  json tree() { return probe("tree"); }

  // Whether the tree comes to hold a node that passes; it is kept for a failure's message.
  bool comes(const std::function<bool(const json&)>& test, std::chrono::milliseconds limit = 30s) {
    return wait_for([&] { return holds(tree_ = tree(), test); }, limit);
  }
  // Whether the page shows these words, as a screen reader reads it (the composer has the
  // focus, so selecting all would select only its own text).
  bool shows(const std::string& words) { return comes(in_page(words)); }
  // Kills the page; whether a new one comes up and greets.
  bool comes_back_after(int signal) {
    kill_page(signal);
    return new_web_process() && shows(GREETING);
  }
  const json& last_tree() const { return tree_; }
  std::string seen() const { return tree_.dump(1).substr(0, 4000); }

  // Types a line into the composer and sends it, once the composer holds it.
  void type_line(const std::string& words) {
    EXPECT_TRUE(type_into_field(app_.screen(), app_.window(), words))
        << "the composer never held " << words;
    xdotool({"key", "Return"});
  }
  // Types a line and waits for the service to have taken it, `turns` turns in all.
  void say(const std::string& words, std::size_t turns) {
    EXPECT_TRUE(app_.say(words));
    EXPECT_GE(recorder().count("/v1/interview"), turns);
  }

  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"windowfocus", "--sync", app_.id(), "key", "--delay", "100"};
    args.insert(args.end(), names.begin(), names.end());
    xdotool(args);
  }

  // After two turns and a restart: the name opens a new interview (a new session, without the
  // old answer), and the answer given again is its next turn.
  void starts_over(const std::string& answer, const std::string& old_session) {
    say(INTERVIEW_NAME, 3);
    const auto opening = recorder().seen().back();
    EXPECT_EQ(prompt_of(opening).find(answer), std::string::npos) << prompt_of(opening);
    EXPECT_NE(opening.body.value("sessionId", ""), old_session);
    say(answer, 4);
    EXPECT_TRUE(shows(answer)) << seen();
    const auto next = recorder().seen().back();
    EXPECT_EQ(next.body.value("sessionId", ""), opening.body.value("sessionId", ""));
    EXPECT_NE(prompt_of(next).find(answer), std::string::npos) << prompt_of(next);
  }

  // The next answer, the third turn, goes on in the same session with the earlier answer in its
  // prompt.
  void goes_on(const std::string& session, const std::string& answer) {
    const std::string next = "Sailors who race on weekends";
    say(next, 3);
    EXPECT_TRUE(shows(next)) << seen();
    const auto turn = recorder().seen().back();
    EXPECT_EQ(turn.body.value("sessionId", ""), session);
    EXPECT_NE(prompt_of(turn).find(answer), std::string::npos) << prompt_of(turn);
  }

  void keep_picture(const std::string& name) { app_.keep_picture(name); }

  Recorder& recorder() { return app_.recorder(); }
  XScreen& screen() { return app_.screen(); }
  unsigned long window() const { return app_.window(); }
  Child& app() { return app_.app(); }
  void forget_app() { app_.forget(); }

 private:
  RunningApp app_;
  json tree_;
  std::set<pid_t> killed_;
};

TEST_F(PageCrash, AKilledPageComesBackWithTheConversation) {
  const std::string answer = "A tide log for small boats";
  say(INTERVIEW_NAME, 1);
  say(answer, 2);
  ASSERT_TRUE(shows(answer)) << seen();
  const std::string session = recorder().seen().back().body.value("sessionId", "");
  ASSERT_FALSE(session.empty());

  kill_page(SIGKILL);
  ASSERT_TRUE(new_web_process()) << "the page was not started again";
  EXPECT_TRUE(comes(shown("label", RESTARTED))) << "no notice says what happened";
  ASSERT_TRUE(shows(answer)) << "the conversation did not come back: " << seen();
  EXPECT_TRUE(holds(last_tree(), in_page(GREETING))) << seen();
  EXPECT_TRUE(settled(screen(), window()));
  keep_picture("page-crash-restarted.png");

  // The interview goes on where it was: the same session, the earlier answer in the prompt.
  goes_on(session, answer);
}

TEST_F(PageCrash, ATurnUnderWayWhenThePageDiesEndsInTheNewPage) {
  const std::string answer = "A tide log for small boats";
  say(INTERVIEW_NAME, 1);
  const std::string session = recorder().seen().back().body.value("sessionId", "");
  recorder().hold("/v1/interview");
  type_line(answer);
  ASSERT_TRUE(wait_for([&] { return recorder().held() == 1; })) << "the answer never left";

  kill_page(SIGKILL);
  ASSERT_TRUE(new_web_process()) << "the page was not started again";
  // The turn ends natively; the new page, which waited for it, shows the answer and its reply.
  recorder().release();
  ASSERT_TRUE(wait_for([&] { return recorder().count("/v1/interview") == 2; }));
  ASSERT_TRUE(shows(answer)) << seen();
  goes_on(session, answer);
}

TEST_F(PageCrash, QuittingAsksWhileAnswersAreUnsaved) {
  say(INTERVIEW_NAME, 1);
  say(INTERVIEW_ANSWERS[0], 2);
  ASSERT_TRUE(shows(INTERVIEW_ANSWERS[0])) << seen();

  // Ctrl+Q asks; the default, Cancel, keeps the app.
  keys({"ctrl+q"});
  std::optional<unsigned long> dialog;
  ASSERT_TRUE(wait_for([&] { return (dialog = window_titled(QUIT_TITLE)).has_value(); }))
      << "Ctrl+Q did not ask";
  EXPECT_TRUE(comes(shown("label", QUIT_HEADING))) << seen();
  EXPECT_TRUE(holds(last_tree(), shown("label", QUIT_TEXT))) << seen();
  EXPECT_TRUE(holds(last_tree(), shown("push button", "Cancel"))) << seen();
  EXPECT_TRUE(holds(last_tree(), shown("push button", "Quit Anyway"))) << seen();
  EXPECT_TRUE(settled(screen(), *dialog));
  if (auto picture = screen().picture(*dialog)) {
    std::filesystem::create_directories(ARTIFACTS);
    EXPECT_TRUE(save_png(*picture, std::string(ARTIFACTS) + "/quit-dialog.png"));
  }
  xdotool({"windowfocus", "--sync", std::to_string(*dialog), "key", "Return"});
  ASSERT_TRUE(wait_for([&] { return !window_titled(QUIT_TITLE).has_value(); }));
  EXPECT_EQ(app().wait(1s), -1) << "Cancel quit the app";

  // Ctrl+W asks too; Quit Anyway ends the app with status 0.
  keys({"ctrl+w"});
  ASSERT_TRUE(wait_for([&] { return (dialog = window_titled(QUIT_TITLE)).has_value(); }))
      << "Ctrl+W did not ask";
  xdotool({"windowfocus", "--sync", std::to_string(*dialog), "key", "Tab", "Return"});
  EXPECT_EQ(app().wait(), 0);
  forget_app();
}

TEST_F(PageCrash, WithNothingToLoseClosingEndsTheAppAtOnce) {
  // Only the name given: Ctrl+W closes the window, and so ends the app, without a question.
  say(INTERVIEW_NAME, 1);
  keys({"ctrl+w"});
  EXPECT_EQ(app().wait(10s), 0) << "closing with nothing to lose did not end the app";
  forget_app();
}

TEST_F(PageCrash, SigtermEndsTheAppAtOnceWhatever) {
  say(INTERVIEW_NAME, 1);
  say(INTERVIEW_ANSWERS[0], 2);
  ::kill(app().pid(), SIGTERM);
  app().wait(10s);
  EXPECT_TRUE(gone(app().pid())) << "SIGTERM did not end the app";
  EXPECT_FALSE(window_titled(QUIT_TITLE).has_value());
  forget_app();
}

TEST_F(PageCrash, APageThatKeepsDyingStopsAtAMessage) {
  // Twice in a row the page comes back.
  ASSERT_TRUE(comes_back_after(SIGSEGV)) << seen();
  ASSERT_TRUE(comes_back_after(SIGSEGV)) << seen();
  // The third time within the minute it stays down and the window says so, with its two
  // buttons and the focus on the first.
  kill_page(SIGSEGV);
  EXPECT_TRUE(comes(shown("label", STOPPED))) << "no message: " << seen();
  keep_picture("page-crash-stopped.png");
  EXPECT_TRUE(holds(last_tree(), shown("push button", "Try Again"))) << seen();
  EXPECT_TRUE(holds(last_tree(), shown("push button", "Quit Orrin Preview"))) << seen();
  EXPECT_FALSE(new_web_process(3s)) << "the page was started again";

  // Try Again brings the page back, and the count starts afresh.
  keys({"Return"});
  ASSERT_TRUE(new_web_process()) << "Try Again did not start the page";
  ASSERT_TRUE(shows(GREETING)) << seen();
  ASSERT_TRUE(comes_back_after(SIGKILL)) << "not started again after Try Again: " << seen();
  ASSERT_TRUE(comes_back_after(SIGKILL)) << "not started again after Try Again: " << seen();
  kill_page(SIGKILL);
  EXPECT_FALSE(new_web_process(3s)) << "the page was started again";
  // The message again: Tab goes from Try Again to Quit, which ends the app as the menu's does.
  const json focused = probe("keys", {"Tab"});
  ASSERT_TRUE(focused.is_array() && focused.size() == 1) << focused.dump();
  EXPECT_TRUE(is("push button", "Quit Orrin Preview")(focused[0]["focused"])) << focused.dump();
  keys({"Return"});
  EXPECT_EQ(app().wait(), 0);
  forget_app();
}

}  // namespace
