// The settings, crash, report, picture, feedback and waitlist commands through preview-headless,
// with a crash kept by an earlier process in the same settings folder.
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "build_config.hpp"
#include "headless/client.hpp"
#include "support/http_server.hpp"
#include "support/stand_in.hpp"

// POSIX leaves this declaration to the program. crash_in passes it on, so the child runs with the
// environment of the test.
extern char** environ;

namespace {

using nlohmann::json;

// Parses the next answer for tests that look inside it. Without a line it records a failure and
// returns a null value, on which the caller's at() throws and so ends the test.
json read(headless_client::Client& client) {
  const auto line = client.line();
  if (!line) {
    ADD_FAILURE() << "no line came";
    return json();
  }
  return json::parse(*line);
}

// A process with the hook installed that aborts, leaving its crash in the folder.
void crash_in(const std::filesystem::path& folder) {
  std::vector<std::string> args = {CRASH_CHILD, "abort", folder.string(), "hook"};
  // posix_spawn takes mutable, null-terminated pointers. They point into the strings of args, so
  // args must stay alive and unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, CRASH_CHILD, nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The child has to die by a signal, not exit on its own. A failed assertion here leaves only
  // this helper, so the caller checks the kept file itself.
  ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(HeadlessReports, ACrashOfAnEarlierRunIsOfferedAndReported) {
  test_support::TempDir folder;
  test_support::TestServer service;
  service.otherwise({.body = R"({"status":"ok","id":"r"})"});
  const auto seen = folder / "opened";
  const auto opener = test_support::write_program(
      folder.path(), "opener",
      "printf '%s' \"$1\" > " + test_support::shell_quote(seen.string()) + "\n");
  crash_in(folder.path());
  // Read before the client starts, because pending_crash hands the record out only once.
  const auto kept = test_support::read_file(folder / "pending-report.json");
  ASSERT_TRUE(kept);

  headless_client::Client client(
      HEADLESS_PATH, {"--service", service.base(), "--folder", folder.path().string(), "--pick",
                      "cancel", "--open", opener.string()});

  client.send(R"({"id": 1, "cmd": "report_setting", "args": {}})");
  EXPECT_EQ(client.line(), R"({"id":1,"ok":"ask"})");
  client.send(R"({"id": 2, "cmd": "set_report_setting", "args": {"setting": "off"}})");
  EXPECT_EQ(client.line(), R"({"id":2,"ok":null})");
  client.send(R"({"id": 3, "cmd": "report_setting", "args": {}})");
  EXPECT_EQ(client.line(), R"({"id":3,"ok":"off"})");
  // The exact bytes matter: two spaces of indent and no newline at the end.
  EXPECT_EQ(test_support::read_file(folder / "preview-settings.json"),
            "{\n  \"reports\": \"off\"\n}");

  client.send(R"({"id": 4, "cmd": "pending_crash", "args": {}})");
  const json pending = read(client);
  EXPECT_EQ(pending.at("ok"), json::parse(*kept));
  client.send(R"({"id": 5, "cmd": "pending_crash", "args": {}})");
  EXPECT_EQ(client.line(), R"({"id":5,"ok":null})");

  const std::string crash_time = pending.at("ok").at("timestamp");
  // The setting is "off" by now and the report still goes out: the command itself does not consult
  // the setting. The crash's own time goes along, so the report shows when it happened and not
  // when it was sent.
  client.send(
      json{{"id", 6},
           {"cmd", "send_report"},
           {"args",
            {{"event", "crash"}, {"code", nullptr}, {"picture", false}, {"crashTime", crash_time}}}}
          .dump());
  EXPECT_EQ(client.line(), R"({"id":6,"ok":null})");

  client.send(R"({"id": 7, "cmd": "take_picture", "args": {}})");
  EXPECT_EQ(read(client).at("problem").at("details"),
            "reaching the window: no window made this call");
  client.send(
      R"({"id": 8, "cmd": "send_feedback", "args": {"kind": "looks", "text": " Nice. ", "picture": false}})");
  EXPECT_EQ(client.line(), R"({"id":8,"ok":null})");
  // No plan was written in this session, so the command is refused before the "cancel" given with
  // --pick can matter.
  client.send(R"({"id": 9, "cmd": "save_file", "args": {"keep": "plan"}})");
  EXPECT_EQ(read(client).at("problem").at("details"),
            "the file was asked for before the plan was written");
  client.send(R"({"id": 10, "cmd": "open_waitlist", "args": {}})");
  EXPECT_EQ(client.line(), R"({"id":10,"ok":null})");
  // The exit status is zero although commands 7 and 9 answered with problems.
  EXPECT_EQ(client.finish(), 0);

  EXPECT_EQ(test_support::read_file(seen), build::waitlist_url);
  const auto requests = service.requests();
  // Only commands 6 and 8 reach the service; the refused picture and file send nothing.
  ASSERT_EQ(requests.size(), 2u);
  const auto report = json::parse(requests[0].body);
  EXPECT_EQ(requests[0].path, "/v1/errors");
  EXPECT_EQ(report.at("eventType"), "crash");
  EXPECT_EQ(report.at("timestamp"), crash_time);
  // The file ends with a newline that the sent id does not have.
  EXPECT_EQ(report.at("macId").get<std::string>() + "\n",
            test_support::read_file(folder / "mac-id"));
  EXPECT_FALSE(report.contains("httpStatus"));
  const auto note = json::parse(requests[1].body);
  EXPECT_EQ(requests[1].path, "/v1/feedback");
  EXPECT_EQ(note.at("text"), "Nice.");
  EXPECT_EQ(note.at("macId"), report.at("macId"));
}

}  // namespace
