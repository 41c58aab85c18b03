#include <signal.h>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "build_config.hpp"
#include "preview/plan_doc/waitlist.hpp"
#include "runtime/runtime.hpp"
#include "support/stand_in.hpp"

namespace {

using preview::plan_doc::ProgramOpener;
using test_support::TempDir;
using test_support::write_program;

constexpr const char* URL = "https://orrinapp.com/waitlist?from=preview&x=1";

preview::Result<void> open_with(const std::string& program, const std::string& url) {
  runtime::Runtime rt(2);
  ProgramOpener opener(program);
  return runtime::block_on(rt, opener.open(url));
}

TEST(ProgramOpener, RunsTheProgramWithTheUrlAsItsOnlyArgument) {
  TempDir dir;
  const auto args = dir / "args";
  const auto program = write_program(dir.path(), "open",
                                     "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                         test_support::shell_quote(args.string()) + "\n");
  ASSERT_TRUE(open_with(program.string(), URL));
  EXPECT_EQ(test_support::read_file(args), std::string(URL) + "\n");
}

TEST(ProgramOpener, Failures) {
  TempDir dir;
  const auto failing = write_program(dir.path(), "open", "exit 3\n");
  const auto killed = write_program(dir.path(), "open-killed", "kill -9 $$\n");
  struct Case {
    std::string program;
    std::string details;
  } cases[] = {
      {failing.string(), std::string("opening ") + URL + " ended with exit status: 3"},
      {killed.string(), std::string("opening ") + URL + " ended with signal: 9"},
      {(dir / "missing").string(), std::string("opening ") + URL + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto opened = open_with(c.program, URL);
    ASSERT_FALSE(opened) << c.program;
    EXPECT_EQ(opened.error().kind(), preview::ProblemKind::unexpected);
    EXPECT_EQ(opened.error().message(), preview::GENERAL_MESSAGE);
    EXPECT_EQ(opened.error().details(), c.details);
  }
}

// xdg-open hands the URL to a browser that goes on running with its streams.
TEST(ProgramOpener, SettlesWhenTheOpenerEndsNotTheBrowserItStarted) {
  TempDir dir;
  const auto opener = write_program(dir.path(), "open", "sleep 8 &\necho opened\n");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(open_with(opener.string(), URL));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

// An opener that stays in the foreground (a browser in a terminal) holds the command only to
// the bound, and is left running, not killed: the person may be reading the page in it.
TEST(ProgramOpener, OneThatStaysInTheForegroundIsLeftRunningAfterTheBound) {
  TempDir dir;
  const auto pid_file = dir / "pid";
  const auto opener = write_program(
      dir.path(), "open",
      "echo $$ > " + test_support::shell_quote(pid_file.string()) + "\nexec sleep 60\n");
  runtime::Runtime rt(2);
  ProgramOpener bounded(opener.string(), std::chrono::seconds(1));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(runtime::block_on(rt, bounded.open(URL)));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_LT(took, std::chrono::seconds(8));
  const pid_t pid = std::stoi(test_support::read_file(pid_file).value_or("0"));
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::kill(pid, 0), 0);
  ::kill(pid, SIGKILL);
}

// The real xdg-open, handing the URL to the browser it is told to use.
TEST(ProgramOpener, RealXdgOpenReachesTheBrowser) {
  TempDir dir;
  const auto seen = dir / "seen";
  const auto browser =
      write_program(dir.path(), "browser",
                    "printf '%s' \"$1\" > " + test_support::shell_quote(seen.string()) + "\n");
  ::setenv("BROWSER", browser.c_str(), 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("XDG_CURRENT_DESKTOP", "", 1);
  const auto opened = open_with(preview::plan_doc::xdg_open_path(), build::waitlist_url);
  ::unsetenv("BROWSER");
  ASSERT_TRUE(opened) << opened.error().details();
  EXPECT_EQ(test_support::read_file(seen), build::waitlist_url);
}

TEST(XdgOpenPath, FirstOnPathSkippingRelativeEntries) {
  TempDir dir;
  std::filesystem::create_directory(dir / "a");
  std::filesystem::create_directory(dir / "b");
  write_program(dir / "b", "xdg-open", "exit 0\n");
  const char* saved = std::getenv("PATH");
  const std::string old = saved ? saved : "";
  ::setenv("PATH",
           ("relative:" + (dir / "a").string() + ":" + (dir / "b").string() + ":/usr/bin").c_str(),
           1);
  EXPECT_EQ(preview::plan_doc::xdg_open_path(), (dir / "b" / "xdg-open").string());
  ::setenv("PATH", (dir / "a").c_str(), 1);
  EXPECT_EQ(preview::plan_doc::xdg_open_path(), "/usr/bin/xdg-open");
  ::setenv("PATH", old.c_str(), 1);
}

TEST(WaitlistUrl, IsHttps) {
  EXPECT_TRUE(std::string_view(build::waitlist_url).starts_with("https://"));
}

}  // namespace
