#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "preview/report/crash.hpp"
#include "preview/report/timestamp.hpp"
#include "support/stand_in.hpp"

extern char** environ;

namespace {

using namespace std::string_view_literals;
using preview::report::PendingCrash;
using preview::report::take_pending;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

struct Ended {
  int status = 0;
  std::string error_output;
};

// Runs the crash child and waits for it; its standard error goes to a file.
Ended run_child(const std::string& mode, const std::string& folder, bool hook,
                const std::filesystem::path& error_file) {
  std::vector<std::string> args = {CRASH_CHILD, mode, folder, hook ? "hook" : "no-hook"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const int started = ::posix_spawn(&pid, CRASH_CHILD, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return {-1, "could not start"};
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {status, read_file(error_file).value_or("")};
}

std::string describe(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + ::strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

const std::regex PENDING_SHAPE(R"(\{"timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"\})");

TEST(CrashHook, KeepsTheCrashAndEndsAsBefore) {
  struct Case {
    const char* mode;
    const char* message;  // what the previous handling writes on standard error, if anything
  } cases[] = {
      {"throw", "the child threw on purpose"},
      {"thread-throw", "a worker threw on purpose"},
      {"abort", nullptr},
      {"segv", nullptr},
      {"bus", nullptr},
      {"trap", nullptr},
      {"handled-segv", "own handler ran"},
      {"runtime-overflow", nullptr},
      {"worker-overflow", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir scratch;
    const auto folder = scratch / "settings" / "com.orrinapp.preview";

    const auto before = run_child(c.mode, folder.string(), false, scratch / "plain.err");
    ASSERT_FALSE(WIFEXITED(before.status) && WEXITSTATUS(before.status) == 0);
    EXPECT_FALSE(std::filesystem::exists(folder));

    const auto start = preview::report::timestamp();
    const auto hooked = run_child(c.mode, folder.string(), true, scratch / "hooked.err");
    const auto end = preview::report::timestamp();

    EXPECT_EQ(describe(hooked.status), describe(before.status));
    if (c.message != nullptr) {
      EXPECT_NE(before.error_output.find(c.message), std::string::npos) << before.error_output;
      EXPECT_NE(hooked.error_output.find(c.message), std::string::npos) << hooked.error_output;
    }

    const auto record = read_file(folder / "pending-report.json").value_or("");
    EXPECT_TRUE(std::regex_match(record, PENDING_SHAPE)) << record;
    const auto pending = take_pending(folder);
    ASSERT_TRUE(pending.has_value());
    EXPECT_GE(pending->timestamp, start);
    EXPECT_LE(pending->timestamp, end);
    EXPECT_FALSE(std::filesystem::exists(folder / "pending-report.json"));
  }
}

TEST(CrashHook, KeepsTheCrashForThePersonAloneWhateverTheUmask) {
  TempDir scratch;
  const auto folder = scratch / "settings" / "com.orrinapp.preview";
  const mode_t before = ::umask(0);
  const auto first = run_child("abort", folder.string(), true, scratch / "first.err");
  // One planted open to all is closed up as it is written again.
  ::chmod((folder / "pending-report.json").c_str(), 0666);
  const auto second = run_child("abort", folder.string(), true, scratch / "second.err");
  ::umask(before);
  EXPECT_TRUE(WIFSIGNALED(first.status) && WIFSIGNALED(second.status));
  const auto mode = [](const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  };
  EXPECT_EQ(mode(scratch / "settings"), 0700u);
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(mode(folder / "pending-report.json"), 0600u);
}

TEST(CrashHook, NothingKeptBeforeTheFolderIsKnown) {
  TempDir scratch;
  const auto before = run_child("abort", "-", false, scratch / "plain.err");
  const auto hooked = run_child("abort", "-", true, scratch / "hooked.err");
  EXPECT_EQ(describe(hooked.status), describe(before.status));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"hooked.err", "plain.err"}));
}

TEST(CrashHook, AProgramThatEndsWellKeepsNothing) {
  TempDir scratch;
  const auto ended = run_child("fine", (scratch / "settings").string(), true, scratch / "err");
  EXPECT_EQ(describe(ended.status), "exit 0");
  EXPECT_FALSE(std::filesystem::exists(scratch / "settings" / "pending-report.json"));
}

TEST(CrashHook, ReplacesAnEarlierCrash) {
  TempDir scratch;
  const auto folder = scratch / "settings";
  std::filesystem::create_directory(folder);
  write_file(folder / "pending-report.json",
             "{\"timestamp\":\"2001-01-01T00:00:00.000Z\", \"old\": 1}");
  run_child("abort", folder.string(), true, scratch / "err");
  const auto record = read_file(folder / "pending-report.json").value_or("");
  EXPECT_TRUE(std::regex_match(record, PENDING_SHAPE)) << record;
  EXPECT_NE(record.find("\"timestamp\":\"20"), std::string::npos);
  EXPECT_EQ(record.find("2001-01-01"), std::string::npos);
}

TEST(CrashHook, DoesNotWriteThroughALinkPlantedInTheFilesPlace) {
  TempDir scratch, elsewhere;
  const auto folder = scratch / "settings";
  std::filesystem::create_directory(folder);
  write_file(elsewhere / "target", "someone else's file");
  ASSERT_EQ(::symlink((elsewhere / "target").c_str(), (folder / "pending-report.json").c_str()), 0);
  const auto hooked = run_child("abort", folder.string(), true, scratch / "err");
  EXPECT_EQ(describe(hooked.status), "signal Aborted");
  EXPECT_EQ(read_file(elsewhere / "target").value_or(""), "someone else's file");
}

TEST(TakePending, TableOfFiles) {
  struct Case {
    std::string_view content;
    std::optional<std::string> expected;
  } cases[] = {
      {R"({"timestamp":"2026-03-07T10:11:12.345Z"})", "2026-03-07T10:11:12.345Z"},
      {" \n{\"timestamp\": \"anything\"}\n", "anything"},
      {R"({"timestamp":"x","more":true})", "x"},
      {"not json", std::nullopt},
      {"", std::nullopt},
      {R"({"timestamp":5})", std::nullopt},
      {R"({"time":"x"})", std::nullopt},
      {R"(["x"])", std::nullopt},
      {R"({"timestamp":"x"} trailing)", std::nullopt},
      {"{\"timestamp\":\"x\"}\0trailing"sv, std::nullopt},
      {"\xEF\xBB\xBF{\"timestamp\":\"x\"}", std::nullopt},
      {"{\"timestamp\":\"\xc3\x28\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    TempDir folder;
    write_file(folder / "pending-report.json", c.content);
    const auto taken = take_pending(folder.path());
    EXPECT_EQ(taken ? std::optional(taken->timestamp) : std::nullopt, c.expected);
    EXPECT_FALSE(std::filesystem::exists(folder / "pending-report.json"));
    EXPECT_EQ(take_pending(folder.path()), std::nullopt);
  }
}

TEST(PendingCrashCommand, TwiceGivesTheRecordThenNull) {
  TempDir folder;
  write_file(folder / "pending-report.json", R"({"timestamp":"2026-03-07T10:11:12.345Z"})");
  const auto first = preview::report::pending_crash_in(folder.path());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->dump(), R"({"timestamp":"2026-03-07T10:11:12.345Z"})");
  const auto second = preview::report::pending_crash_in(folder.path());
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->is_null());

  write_file(folder / "pending-report.json", "{damaged");
  const auto damaged = preview::report::pending_crash_in(folder.path());
  ASSERT_TRUE(damaged);
  EXPECT_TRUE(damaged->is_null());
  EXPECT_FALSE(std::filesystem::exists(folder / "pending-report.json"));

  const auto unknown = preview::report::pending_crash_in(std::nullopt);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().details(), "the app's settings folder isn't known yet");
}

}  // namespace
