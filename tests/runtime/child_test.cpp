#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/child.hpp"
#include "runtime/runtime.hpp"
#include "runtime/timer.hpp"
#include "support/stand_in.hpp"

namespace {

using namespace std::chrono_literals;
using runtime::ChildStep;
using runtime::run_child;
using Outcome = std::expected<runtime::ChildExit, runtime::ChildError>;

Outcome run(runtime::Runtime& rt, std::string program, std::vector<std::string> args,
            std::string input = {}, runtime::ChildOptions options = {}) {
  return runtime::block_on(
      rt, run_child(std::move(program), std::move(args), std::move(input), std::move(options)));
}

bool process_gone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(RuntimeChild, ExitCodeSignalAndBothStreams) {
  runtime::Runtime rt(2);
  auto done = run(rt, "/bin/sh", {"-c", "printf out; printf err >&2; exit 3"});
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->code, 3);
  EXPECT_FALSE(done->signal.has_value());
  EXPECT_EQ(done->out, "out");
  EXPECT_EQ(done->err, "err");

  auto killed = run(rt, "/bin/sh", {"-c", "kill -TERM $$"});
  ASSERT_TRUE(killed.has_value());
  EXPECT_FALSE(killed->code.has_value());
  EXPECT_EQ(killed->signal, SIGTERM);
}

TEST(RuntimeChild, OutputPastTheLimitIsCutAndTheChildKilled) {
  runtime::Runtime rt(2);
  runtime::ChildOptions limited;
  limited.output_limit = 100000;
  struct Case {
    std::string script;
    std::size_t kept;
    bool cut;
  } cases[] = {
      {"head -c 100000 /dev/zero", 100000, false},
      {"head -c 100001 /dev/zero", 100000, true},
      // Ends only because it is killed.
      {"exec cat /dev/zero", 100000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto done = run(rt, "/bin/sh", {"-c", c.script}, "", limited);
    ASSERT_TRUE(done.has_value()) << done.error().text;
    EXPECT_EQ(done->out.size(), c.kept);
    EXPECT_EQ(done->output_cut, c.cut);
  }
}

TEST(RuntimeChild, DiscardedOutputEndsTheRunWhenTheChildEndsNotItsOwnChildren) {
  runtime::Runtime rt(2);
  runtime::ChildOptions discard;
  discard.discard_output = true;
  const auto started = std::chrono::steady_clock::now();
  auto done = run(rt, "/bin/sh", {"-c", "sleep 8 & echo gone; echo gone >&2; exit 4"}, "", discard);
  ASSERT_TRUE(done.has_value()) << done.error().text;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  EXPECT_EQ(done->code, 4);
  EXPECT_EQ(done->out, "");
  EXPECT_EQ(done->err, "");
}

TEST(RuntimeChild, ArgumentsReachTheProgramExactlyWithoutAShell) {
  runtime::Runtime rt(2);
  std::vector<std::string> args = {"a b", "$HOME", "'quoted'", "", "; echo no"};
  auto done = run(rt, "/usr/bin/printf", {"[%s]", args[0], args[1], args[2], args[3], args[4]});
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->out, "[a b][$HOME]['quoted'][][; echo no]");
}

TEST(RuntimeChild, StartFailureNamesTheSystemError) {
  runtime::Runtime rt(2);
  auto failed = run(rt, "/nonexistent/program", {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().step, ChildStep::start);
  EXPECT_EQ(failed.error().text, "No such file or directory");
}

TEST(RuntimeChild, MebibyteOfInputRoundTripsThroughCat) {
  runtime::Runtime rt(2);
  std::string input(1 << 20, '\0');
  std::mt19937 random(7);
  for (auto& c : input) c = static_cast<char>(random());
  auto done = run(rt, "/bin/cat", {}, input);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->code, 0);
  EXPECT_EQ(done->out.size(), input.size());
  EXPECT_TRUE(done->out == input);
}

TEST(RuntimeChild, WritingToAChildThatClosedItsInputFailsWithoutKillingUs) {
  runtime::Runtime rt(2);
  std::string input(1 << 20, 'x');
  auto failed = run(rt, "/bin/sh", {"-c", "exec 0<&-; exit 0"}, input);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().step, ChildStep::write);
  EXPECT_EQ(failed.error().text, "Broken pipe");
}

TEST(RuntimeChild, EnvironmentOverridesAreSetForTheChildOnly) {
  runtime::Runtime rt(2);
  runtime::ChildOptions options;
  options.env = {{"PREVIEW_TEST_VALUE", "set"}, {"PATH", "/nowhere"}};
  auto done =
      run(rt, "/bin/sh", {"-c", "printf '%s:%s' \"$PREVIEW_TEST_VALUE\" \"$PATH\""}, "", options);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->out, "set:/nowhere");
  EXPECT_EQ(::getenv("PREVIEW_TEST_VALUE"), nullptr);
}

// The stand-in writes its pid, then becomes a long sleep.
struct Sleeper {
  test_support::TempDir dir;
  std::filesystem::path program =
      test_support::write_program(dir.path(), "sleeper", "echo $$ > \"$1\"\nexec sleep 30");
  std::filesystem::path pid_file = dir / "pid";

  pid_t pid() const {
    auto text = test_support::wait_for_file(pid_file, 5s);
    return text ? static_cast<pid_t>(std::stol(*text)) : -1;
  }
};

TEST(RuntimeChild, TimeLimitKillsAndReapsTheChild) {
  runtime::Runtime rt(2);
  Sleeper sleeper;
  runtime::ChildOptions options;
  options.limit = 300ms;
  auto done = run(rt, sleeper.program.string(), {sleeper.pid_file.string()}, "", options);
  ASSERT_TRUE(done.has_value());
  EXPECT_TRUE(done->timed_out);
  EXPECT_EQ(done->signal, SIGKILL);
  pid_t pid = sleeper.pid();
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(process_gone(pid));
}

TEST(RuntimeChild, CancelledWaitKillsAndReapsTheChild) {
  runtime::Runtime rt(2);
  Sleeper sleeper;
  auto finished = runtime::block_on(
      rt, runtime::with_timeout(
              run_child(sleeper.program.string(), {sleeper.pid_file.string()}, ""), 500ms));
  EXPECT_FALSE(finished.has_value());
  pid_t pid = sleeper.pid();
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(process_gone(pid));
}

TEST(RuntimeChild, DroppedTaskKillsAndReapsTheChild) {
  Sleeper sleeper;
  pid_t pid = -1;
  {
    runtime::Runtime rt(2);
    runtime::spawn(rt, run_child(sleeper.program.string(), {sleeper.pid_file.string()}, ""),
                   [](Outcome) { ADD_FAILURE() << "the sleeper should not finish"; });
    pid = sleeper.pid();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(process_gone(pid));
  }  // the runtime goes, and the waiting task with it
  EXPECT_TRUE(process_gone(pid));
}

TEST(RuntimeChild, TwoHundredChildrenStartedAtOnceFromSeveralThreadsAllFinish) {
  runtime::Runtime rt(8);
  constexpr int threads = 4, each = 50, total = threads * each;
  std::mutex mutex;
  std::condition_variable cv;
  int finished = 0;
  std::vector<std::string> failures;

  std::vector<std::thread> starters;
  for (int t = 0; t < threads; ++t) {
    starters.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) {
        std::string word = std::to_string(t * each + i);
        runtime::spawn(rt, run_child("/bin/echo", {word}, ""), [&, word](Outcome outcome) {
          std::lock_guard lock(mutex);
          if (!outcome) {
            failures.push_back(word + ": " + outcome.error().text);
          } else if (outcome->code != 0 || outcome->out != word + "\n") {
            failures.push_back(word + ": got " + outcome->out);
          }
          ++finished;
          cv.notify_all();
        });
      }
    });
  }
  for (auto& t : starters) t.join();

  std::unique_lock lock(mutex);
  bool all = cv.wait_for(lock, 120s, [&] { return finished == total; });
  EXPECT_TRUE(all) << finished << " of " << total << " finished";
  EXPECT_TRUE(failures.empty()) << failures.front();
}

runtime::Task<int> true_in_turn(int children, std::vector<std::string>& errors, std::mutex& m) {
  int good = 0;
  for (int i = 0; i < children; ++i) {
    auto done = co_await run_child("/bin/true", {}, "");
    if (done && done->code == 0) {
      ++good;
    } else {
      std::lock_guard lock(m);
      errors.push_back(done ? "ended otherwise" : done.error().text);
    }
  }
  co_return good;
}

// Short-lived children race the exit notification against the wait; every one must be reaped.
TEST(RuntimeChild, ThousandShortChildrenEightAtATimeAreAllReaped) {
  runtime::Runtime rt(8);
  std::mutex m;
  std::vector<std::string> errors;
  std::atomic<int> good = 0, workers = 0;
  for (int i = 0; i < 8; ++i) {
    runtime::spawn(rt, true_in_turn(125, errors, m), [&](int n) {
      good += n;
      ++workers;
    });
  }
  auto deadline = std::chrono::steady_clock::now() + 120s;
  while (workers < 8 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(good.load(), 1000);
  std::lock_guard lock(m);
  EXPECT_TRUE(errors.empty()) << errors.size() << " failed, first: " << errors.front();
}

}  // namespace

namespace {

using runtime::Process;

TEST(RuntimeProcess, RunsOnItsOwnUntilStoppedWithItsOutputInTheFile) {
  test_support::TempDir dir;
  const auto log = dir / "out.log";
  test_support::write_file(log, "before\n");
  runtime::ProcessOptions options;
  options.env = {{"GREETING", "hello"}};
  options.output = log;
  auto process = Process::spawn(
      "/bin/sh", {"-c", "echo \"$GREETING\"; echo oops >&2; read nothing; exec sleep 100"},
      options);
  ASSERT_TRUE(process.has_value()) << process.error().text;
  const pid_t pid = process->pid();
  EXPECT_FALSE(process->ended().has_value());
  // Appended after what was there; standard input is /dev/null, so read ends at once.
  const std::string expected = "before\nhello\noops\n";
  for (int i = 0; i < 1000 && test_support::read_file(log).value_or("") != expected; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(test_support::read_file(log), expected);
  EXPECT_FALSE(process->ended().has_value());

  const auto exit = process->stop(5s);
  EXPECT_EQ(exit.signal, SIGTERM);
  EXPECT_TRUE(process_gone(pid));
  EXPECT_EQ(process->ended()->signal, SIGTERM);
}

TEST(RuntimeProcess, OneThatIgnoresSigtermIsKilledAfterTheGrace) {
  auto process = Process::spawn("/bin/sh", {"-c", "trap '' TERM; while :; do sleep 1; done"});
  ASSERT_TRUE(process.has_value());
  const pid_t pid = process->pid();
  // The trap must be in place before the signal comes: the shell has started its loop.
  std::this_thread::sleep_for(200ms);
  const auto exit = process->stop(300ms);
  EXPECT_EQ(exit.signal, SIGKILL);
  EXPECT_TRUE(process_gone(pid));
}

TEST(RuntimeProcess, EndedTellsTheExitAndAMissingProgramFailsToStart) {
  auto quick = Process::spawn("/bin/sh", {"-c", "exit 4"});
  ASSERT_TRUE(quick.has_value());
  std::optional<runtime::ChildExit> ended;
  for (int i = 0; i < 1000 && !(ended = quick->ended()); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->code, 4);
  EXPECT_EQ(quick->stop().code, 4);

  auto missing = Process::spawn("/nonexistent/program", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().step, ChildStep::start);
  EXPECT_EQ(missing.error().text, "No such file or directory");

  // Dropping one stops it.
  pid_t pid = -1;
  {
    auto dropped = Process::spawn("/bin/sleep", {"100"});
    ASSERT_TRUE(dropped.has_value());
    pid = dropped->pid();
  }
  EXPECT_TRUE(process_gone(pid));
}

}  // namespace
