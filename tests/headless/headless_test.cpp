// preview-headless through its line protocol, as a separate process against the scripted service.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/scripted.hpp"
#include "headless/client.hpp"
#include "preview/call/envelope.hpp"
#include "preview/headless/protocol.hpp"
#include "preview/ids/ids.hpp"
#include "support/stand_in.hpp"

namespace {

using headless_client::Client;
using nlohmann::json;
using scripted::turn;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// Gives each test its own settings folder and scripted service. Both outlive the client, which is
// local to the test body.
class Headless : public ::testing::Test {
 protected:
  std::unique_ptr<Client> start() {
    return std::make_unique<Client>(
        HEADLESS_PATH, std::vector<std::string>{"--service", service.base(), "--folder",
                                                folder.path().string(), "--pick", "cancel"});
  }
  // A missing line is recorded as a failure and gives a null value, on which a later at() throws,
  // so the test ends there instead of going on with made-up data.
  static json read(Client& client) {
    auto line = client.line();
    if (!line) {
      ADD_FAILURE() << "no line came";
      return json();
    }
    return json::parse(*line);
  }

  test_support::TempDir folder;
  test_support::TestServer service;
};

TEST_F(Headless, HoldsAShortInterview) {
  // The replies are used up in order by the calls that reach the service: the opening, the first
  // answer, then the refusal. The call with ID 4 is rejected for its missing text before it sends
  // anything, so the refusal is left for ID 5.
  service.reply(scripted::answer(turn("Hi Ada, I'm Orrin. What would you like to build?", "idea")));
  service.reply(scripted::answer(turn("A tide log, noted. Who is it for?", "audience")));
  service.reply(scripted::refused("not that one"));
  auto client = start();

  client->send(R"({"id": 1, "cmd": "set_name", "args": {"name": "  Ada  "}})");
  // The answer carries the name as kept, with the spaces around it trimmed.
  EXPECT_EQ(client->line(), R"({"id":1,"ok":"Ada"})");

  client->send(R"({"id": 2, "cmd": "start_interview", "args": {}})");
  auto opening = client->line();
  ASSERT_TRUE(opening);
  EXPECT_THAT(*opening, StartsWith(R"({"id":2,"ok":{"reply":"Hi Ada, I'm Orrin.)"));
  EXPECT_THAT(*opening, HasSubstr(R"("stage":"interviewing","asks":"idea"}})"));

  client->send(R"({"id": 3, "cmd": "send_answer", "args": {"text": "A tide log."}})");
  const json answered = read(*client);
  EXPECT_EQ(answered.at("id"), 3);
  EXPECT_EQ(answered.at("ok").at("reply"), "A tide log, noted. Who is it for?");

  client->send(R"({"id": 4, "cmd": "send_answer", "args": {}})");
  const json rejected = read(*client);
  EXPECT_EQ(rejected.at("id"), 4);
  // Arguments that don't fit come back under "rejected", naming the missing member, while a call
  // that ran and failed comes back under "problem".
  EXPECT_THAT(rejected.at("rejected").get<std::string>(), HasSubstr("text"));

  client->send(R"({"id": 5, "cmd": "send_answer", "args": {"text": "Sailors."}})");
  auto problem = client->line();
  ASSERT_TRUE(problem);
  EXPECT_EQ(*problem, R"({"id":5,"problem":{"kind":"toolSaid","message":")" +
                          std::string(preview::TOOL_SAID_MESSAGE) +
                          R"(","details":"not that one"}})");

  std::vector<std::string> rest;
  EXPECT_EQ(client->finish(&rest), 0);
  EXPECT_TRUE(rest.empty());

  // The preview ID lives in the settings folder, private to the user, and names every request.
  const auto kept = test_support::read_file(folder / "mac-id");
  ASSERT_TRUE(kept);
  struct stat info {};
  ASSERT_EQ(::stat((folder / "mac-id").c_str(), &info), 0);
  // The mask drops the file type bits from the mode, leaving the permissions: read and write for
  // the owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  for (const auto& request : service.requests()) {
    const std::string mac = json::parse(request.body).at("macId");
    EXPECT_TRUE(preview::ids::is_id(mac));
    // A substring match lets the file hold more than the bare ID, such as a line end.
    EXPECT_THAT(*kept, HasSubstr(mac));
  }
}

TEST_F(Headless, LinesStartAtOnceAndTheEndWaitsForCallsInFlight) {
  test_support::CannedReply slow =
      scripted::answer(turn("Hi, I'm Orrin. What's the idea?", "idea"));
  // The delay leaves time for the two later lines to be answered while the first call is still
  // waiting.
  slow.delay = std::chrono::milliseconds(1500);
  service.reply(slow);
  auto client = start();

  client->send(R"({"id": 1, "cmd": "start_interview", "args": {}})");
  while (service.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Sent only once the service has seen the first request, so that call is certainly in flight by
  // now.
  client->send(R"({"id": 2, "cmd": "no_such_command", "args": {}})");
  client->send(R"({"id": 3, "cmd": "set_name", "args": {"name": 3}})");
  const json first = read(*client);
  const json second = read(*client);
  // Neither of the two has to finish first, so their order isn't checked, only that both come
  // before ID 1.
  EXPECT_THAT((std::vector{first.at("id"), second.at("id")}), UnorderedElementsAre(2, 3));
  EXPECT_TRUE(first.contains("rejected"));
  EXPECT_TRUE(second.contains("rejected"));

  std::vector<std::string> rest;
  // The input closes while the first call may still be waiting. The tool must print that answer
  // before it exits with 0.
  EXPECT_EQ(client->finish(&rest), 0);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_THAT(rest[0], StartsWith(R"({"id":1,"ok":{"reply":"Hi, I'm Orrin.)"));
}

TEST_F(Headless, MalformedLinesAreRejectedAndTheToolGoesOn) {
  auto client = start();
  struct Case {
    std::string line;
    json id;
    std::string_view text;
  };
  // A numeric ID is echoed even when the rest of the line is wrong. Where the line isn't an
  // object, or its ID is missing or a string, the answer's ID is null. The line with a zero byte
  // would be a complete command with ID 7 up to that byte, so a reader that stopped there would
  // wrongly accept it.
  const Case cases[] = {
      {"not json", nullptr, preview::headless::NOT_JSON},
      {"", nullptr, preview::headless::NOT_JSON},
      {"[1, 2]", nullptr, preview::headless::NOT_JSON},
      {std::string(R"({"id": 7, "cmd": "set_name"})") + '\0' + R"(, "args": 1})", nullptr,
       preview::headless::NOT_JSON},
      {R"({"cmd": "set_name", "args": {"name": "x"}})", nullptr, preview::headless::BAD_ID},
      {R"({"id": "7", "cmd": "set_name"})", nullptr, preview::headless::BAD_ID},
      {R"({"id": 8, "cmd": 3, "args": {}})", 8, preview::call::NO_COMMAND_NAME},
      {R"({"id": 9, "cmd": "set_name", "args": "x"})", 9, preview::call::NO_ARGUMENTS},
      // As in the window, a command without arguments still sends an empty object.
      {R"({"id": 11, "cmd": "start_interview"})", 11, preview::call::NO_ARGUMENTS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    client->send(c.line);
    const json answer = read(*client);
    // Both sides are compared as JSON values, so any extra member fails the test but member order
    // doesn't matter.
    EXPECT_EQ(answer, (json{{"id", c.id}, {"rejected", c.text}}));
  }
  // The same process still answers normally after every bad line before it.
  client->send(R"({"id": 10, "cmd": "set_name", "args": {"name": "Ada"}})");
  EXPECT_EQ(client->line(), R"({"id":10,"ok":"Ada"})");
  EXPECT_EQ(client->finish(), 0);
}

// Without HOME (nor the XDG folders) the tool still holds the interview and keeps its setting.
TEST_F(Headless, WithoutAHomeFolderTheToolGoesOn) {
  const std::vector<std::string> names = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                          "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR"};
  // An optional keeps a variable that was unset apart from one that was set but empty.
  std::vector<std::optional<std::string>> saved;
  for (const auto& name : names) {
    const char* value = ::getenv(name.c_str());
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    ::unsetenv(name.c_str());
  }
  service.reply(scripted::answer(turn("Hi, I'm Orrin. What would you like to build?", "idea")));
  service.reply(scripted::answer(turn("A tide log, noted. Who is it for?", "audience")));
  // The child copies the environment when it is spawned, so the variables must be gone before this
  // line and can be put back right after it.
  auto client = start();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Variables that were unset at the start stay unset.
    if (saved[i]) ::setenv(names[i].c_str(), saved[i]->c_str(), 1);
  }

  client->send(R"({"id": 1, "cmd": "start_interview", "args": {}})");
  EXPECT_EQ(read(*client).at("ok").at("asks"), "idea");
  client->send(R"({"id": 2, "cmd": "set_report_setting", "args": {"setting": "off"}})");
  EXPECT_EQ(client->line(), R"({"id":2,"ok":null})");
  client->send(R"({"id": 3, "cmd": "report_setting", "args": {}})");
  // Reading the setting back shows that the "off" was kept, at least while this process runs.
  EXPECT_EQ(client->line(), R"({"id":3,"ok":"off"})");
  client->send(R"({"id": 4, "cmd": "send_answer", "args": {"text": "A tide log."}})");
  EXPECT_EQ(read(*client).at("ok").at("reply"), "A tide log, noted. Who is it for?");
  EXPECT_EQ(client->finish(), 0);
}

// The children of a process, from /proc.
std::vector<pid_t> children_of(pid_t pid) {
  // Linux lists children per thread, under the thread that started them, so the lists of all the
  // process's threads are joined.
  std::vector<pid_t> out;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream list(task.path() / "children");
    for (pid_t child; list >> child;) out.push_back(child);
  }
  return out;
}

// Gone, or a zombie its new parent has yet to reap: either way it runs no more.
bool ended(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // A zombie's line reads "State:", then Z. The capital letter appears in no other part of such
    // a line, so searching the whole line is enough.
    if (line.starts_with("State:")) return line.find('Z') != std::string::npos;
  }
  // With the process gone, the file can't be opened, the loop never runs and the answer is true.
  return true;
}

// A signal while a turn waits on the service ends curl with the tool and takes away the
// settings folder the tool made for itself.
TEST(HeadlessSignals, ASignalDuringATurnEndsCurlAndRemovesItsFolder) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    test_support::TempDir temporary;
    test_support::TestServer service;
    // The service accepts the request but doesn't answer, which holds the turn open until the
    // signal comes.
    service.otherwise({.hang = true});
    const char* old = ::getenv("TMPDIR");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    // No folder is passed here, so the tool makes its own under TMPDIR, which points at this
    // round's empty directory while the process is spawned and is restored straight afterwards.
    Client client(HEADLESS_PATH, {"--service", service.base(), "--pick", "cancel"});
    if (saved) {
      ::setenv("TMPDIR", saved->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }

    client.send(R"({"id": 1, "cmd": "start_interview", "args": {}})");
    // The turn's request has reached the service: curl is running and waits on it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (service.requests().empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(service.requests().size(), 1u);
    // The child's process ID has to be noted before the signal: once the tool is dead, its
    // children belong to another parent and can't be found through it.
    const auto children = children_of(client.pid());
    ASSERT_EQ(children.size(), 1u);
    // Shows that the tool's folder exists now. Without this, the check for an empty directory at
    // the end would pass even if none had been made.
    EXPECT_EQ(std::filesystem::is_empty(temporary.path()), false);

    ASSERT_EQ(::kill(client.pid(), signal), 0);
    // The expected values are 143, 130 and 129. The client reports a death by signal the same way
    // as an exit with that status, so either ending passes.
    EXPECT_EQ(client.finish(), 128 + signal);
    // SIGKILL was sent before the tool ended; its delivery takes a moment.
    const auto killed_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended(children[0]) && std::chrono::steady_clock::now() < killed_by)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(ended(children[0]));
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
  }
}

TEST_F(Headless, AnUnknownOptionStopsWithTheUsage) {
  Client client(HEADLESS_PATH, {"--verbose"});
  // Only the exit status is checked, and finish() discards any lines the tool prints on its
  // standard output.
  EXPECT_EQ(client.finish(), 2);
}

}  // namespace
