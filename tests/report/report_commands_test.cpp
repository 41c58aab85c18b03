// The report commands through the dispatcher, with the real state and the scripted service.
#include <regex>

#include <gtest/gtest.h>

#include "build_config.hpp"
#include "preview/report/folder.hpp"
#include "preview/report/machine_facts.hpp"
#include "report/harness.hpp"

namespace {

using harness::Harness;
using harness::ok_answer;
using nlohmann::json;

// The settings folder is recorded once per process, as at start-up.
class SettingsFolder : public ::testing::Environment {
 public:
  // Only the path is set. The folder itself is not created here, so a test that needs it in place
  // makes it first.
  void SetUp() override { preview::report::set_folder(folder_.path() / "com.orrinapp.preview"); }
  // Valid only once SetUp has run, because the recorded folder is empty before that.
  static std::filesystem::path path() { return *preview::report::folder(); }

 private:
  test_support::TempDir folder_;
};
// Registered during static initialisation, so that GoogleTest knows it before the tests run.
// GoogleTest owns the object and deletes it; this pointer must not.
const auto* const ENVIRONMENT = ::testing::AddGlobalTestEnvironment(new SettingsFolder);

// The tests of one process share the folder, so those that depend on its content empty it first.
// remove_all also takes away a plain file at this path, which one test puts there, and a missing
// path is no error.
void clear_settings_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(SettingsFolder::path(), ignored);
}

TEST(SettingCommands, ReadAndWriteTheFile) {
  clear_settings_folder();
  Harness h;
  EXPECT_EQ(h.ok("report_setting"), "ask");
  EXPECT_TRUE(h.ok("set_report_setting", {{"setting", "off"}}).is_null());
  EXPECT_EQ(test_support::read_file(SettingsFolder::path() / "preview-settings.json"),
            "{\n  \"reports\": \"off\"\n}");
  EXPECT_EQ(h.ok("report_setting"), "off");
  // Changed behind the back of the running harness: the next answer has to come from the file, not
  // from memory. The extra member is ignored.
  test_support::write_file(SettingsFolder::path() / "preview-settings.json",
                           R"({"reports": "always", "more": 1})");
  EXPECT_EQ(h.ok("report_setting"), "always");
}

TEST(SettingCommands, WorkWhileTheServerIsRefused) {
  clear_settings_folder();
  // Plain http to another host is refused as a server address. The setting and the pending crash
  // live in local files, so their commands must work all the same.
  Harness h({.service_url = "http://example.com"});
  EXPECT_TRUE(h.ok("set_report_setting", {{"setting", "always"}}).is_null());
  EXPECT_EQ(h.ok("report_setting"), "always");
  EXPECT_TRUE(h.ok("pending_crash").is_null());
}

TEST(SettingCommands, TheFolderPathTakenByAFile) {
  clear_settings_folder();
  // With a plain file in its place the folder cannot be created, and the problem names the path
  // with the system's message. Reading in the same state falls back to "ask" instead of failing.
  test_support::write_file(SettingsFolder::path(), "not a folder");
  Harness h;
  const auto problem = h.problem("set_report_setting", {{"setting", "off"}});
  EXPECT_EQ(problem.details(), SettingsFolder::path().string() + ": File exists");
  EXPECT_EQ(h.ok("report_setting"), "ask");
  // Later tests do not all clear the folder first, and would find a file where it should be.
  clear_settings_folder();
}

TEST(PendingCrashCommand, GivesTheCrashOnceAndDropsADamagedFile) {
  clear_settings_folder();
  std::filesystem::create_directories(SettingsFolder::path());
  const auto file = SettingsFolder::path() / "pending-report.json";
  test_support::write_file(file, R"({"timestamp":"2026-03-07T10:11:12.345Z"})");
  Harness h;
  EXPECT_EQ(h.ok("pending_crash").dump(), R"({"timestamp":"2026-03-07T10:11:12.345Z"})");
  EXPECT_TRUE(h.ok("pending_crash").is_null());
  // A file that does not parse gives the same null answer as no file, and it is removed so that it
  // cannot come up again.
  test_support::write_file(file, "not json");
  EXPECT_TRUE(h.ok("pending_crash").is_null());
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Stand-in sw_vers and sysctl that count how often they run.
struct MacPrograms {
  // Each run of either script adds one line to a common file, and runs() counts those lines. The
  // bytes e2 84 a2 are a trademark sign in UTF-8, which has to be gone from the reported chip.
  MacPrograms() {
    const auto count = test_support::shell_quote((dir / "runs").string());
    sw_vers = test_support::write_program(dir.path(), "sw_vers",
                                          "echo run >> " + count + "\necho 14.5\n");
    sysctl = test_support::write_program(
        dir.path(), "sysctl",
        "echo run >> " + count +
            "\ncase \"$2\" in\n"
            "  machdep.cpu.brand_string) echo 'Apple M2\xe2\x84\xa2' ;;\n"
            "  hw.model) echo Mac14,2 ;;\n"
            "  hw.memsize) echo 17179869184 ;;\n"
            "esac\n");
  }
  std::shared_ptr<preview::report::MachineFacts> facts() const {
    return std::make_shared<preview::report::ProgramFacts>(sw_vers.string(), sysctl.string());
  }
  // Before the first run the file does not exist, which counts as zero.
  std::size_t runs() const {
    const auto text = test_support::read_file(dir / "runs").value_or("");
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  test_support::TempDir dir;
  std::filesystem::path sw_vers, sysctl;
};

const std::regex TIMESTAMP(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");

// Compares the whole body as text, so an added, missing or moved member fails the test.
TEST(SendReport, TheBodyAndMachineFactsGatheredOnce) {
  MacPrograms mac;
  Harness h({.machine = mac.facts()});
  h.service.otherwise(ok_answer("id", "r1"));
  EXPECT_TRUE(h.ok("send_report", {{"event", "crash"},
                                   {"code", " E_CRASH "},
                                   {"picture", false},
                                   {"crashTime", "2026-03-07T10:11:12.345Z"}})
                  .is_null());
  const auto requests = h.service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/errors");
  const auto body = json::parse(requests[0].body);
  // The id is not known beforehand, so it is taken from the body itself; only its length is
  // checked on its own.
  const std::string expected =
      std::string(R"({"appVersion":"0.1.0","buildId":")") + build::build_id +
      R"(","chip":"Apple M2","code":"E_CRASH","eventType":"crash","macId":")" +
      body["macId"].get<std::string>() +
      R"(","machine":"Mac14,2, 16 GB","macosVersion":"14.5","preview":true,)"
      R"("timestamp":"2026-03-07T10:11:12.345Z"})";
  EXPECT_EQ(requests[0].body, expected);
  EXPECT_EQ(body["macId"].get<std::string>().size(), 32u);
  // One run of sw_vers and three of sysctl, for brand, model and memory size.
  EXPECT_EQ(mac.runs(), 4u);

  // The second report shows the same chip without a further run, so the facts are kept after the
  // first one.
  h.ok("send_report",
       {{"event", "ui-exception"}, {"code", nullptr}, {"picture", false}, {"crashTime", nullptr}});
  EXPECT_EQ(mac.runs(), 4u);
  EXPECT_EQ(h.bodies().back()["chip"], "Apple M2");
}

TEST(SendReport, CodeAndCrashTimeRules) {
  const std::string forty_one(41, 'a');
  // Code and time are judged apart: the last row has no code but keeps its odd time, because only
  // length and final Z count. An unusable value never makes the command fail; the member is left
  // out or the current time is sent.
  struct Case {
    json code, crash_time;
    std::optional<std::string> sent_code;
    std::optional<std::string> sent_time;  // none: the current time
  } cases[] = {
      {" E-1.x_y ", "2025-12-31T23:59:59.999Z", "E-1.x_y", "2025-12-31T23:59:59.999Z"},
      {"has space", "2025-12-31T23:59:59.99Z", std::nullopt, std::nullopt},
      {forty_one, "2025-12-31T23:59:59.999z", std::nullopt, std::nullopt},
      {"", nullptr, std::nullopt, std::nullopt},
      {nullptr, "not a time but 24 bytesZ", std::nullopt, "not a time but 24 bytesZ"},
  };
  // No machine facts are handed in here, in contrast to the test above.
  Harness h;
  h.service.otherwise(ok_answer("id", "r"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code.dump() + " " + c.crash_time.dump());
    h.ok("send_report",
         {{"event", "crash"}, {"code", c.code}, {"picture", false}, {"crashTime", c.crash_time}});
    const auto body = h.bodies().back();
    EXPECT_EQ(body.contains("code"), c.sent_code.has_value());
    if (c.sent_code) {
      EXPECT_EQ(body["code"], *c.sent_code);
    }
    if (c.sent_time) {
      EXPECT_EQ(body["timestamp"], *c.sent_time);
    } else {
      EXPECT_TRUE(std::regex_match(body["timestamp"].get<std::string>(), TIMESTAMP));
      // Times in this form sort as text, so a plain comparison works. The refused times of the
      // table are from 2025 and would fail it if one were sent after all.
      EXPECT_GE(body["timestamp"].get<std::string>(), "2026");
    }
    // Machine facts without a facility degrade instead of failing.
    EXPECT_EQ(body["macosVersion"], "0");
    EXPECT_EQ(body["chip"], "unknown");
    EXPECT_EQ(body["machine"], "unknown");
  }
}

// The smallest valid arguments: the optional values are given as null, and no picture is asked
// for.
json report_of(const char* event) {
  return {{"event", event}, {"code", nullptr}, {"picture", false}, {"crashTime", nullptr}};
}

TEST(SendReport, StatusAndLatencyOnlyForTheMatchingLastCall) {
  Harness h;
  h.service.reply({.body = R"({"status":"ok","id":"r"})"});
  h.ok("send_report", report_of("feedback-failed"));  // no last call yet
  EXPECT_FALSE(h.bodies().back().contains("httpStatus"));
  EXPECT_FALSE(h.bodies().back().contains("latencyMs"));

  // The last call before each report is a failed send_feedback. Only feedback-failed belongs to
  // /v1/feedback; plan-http belongs to another path and the other three to none, so they must not
  // carry its numbers.
  struct Case {
    const char* event;
    bool carries;
  } cases[] = {{"feedback-failed", true},
               {"plan-http", false},
               {"ui-exception", false},
               {"crash", false},
               {"save-failed", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    // A failed note just before: HTTP 500 with the service's own error answer.
    h.service.reply({.status = 500, .body = R"({"status":"error","message":"down"})"});
    // Made anew in each round, so that no row depends on what the report of the row before left
    // behind.
    h.problem("send_feedback", {{"kind", "broke"}, {"text", "It broke."}, {"picture", false}});
    h.service.reply({.body = R"({"status":"ok","id":"r"})"});
    h.ok("send_report", report_of(c.event));
    const auto body = h.bodies().back();
    EXPECT_EQ(body.contains("httpStatus"), c.carries);
    EXPECT_EQ(body.contains("latencyMs"), c.carries);
    if (c.carries) {
      EXPECT_EQ(body["httpStatus"], 500);
    }
  }
}

TEST(SendReport, AFailedTurnWithoutAStatusCarriesLatencyOnly) {
  Harness h;
  // The failure comes as an HTML page instead of the service's JSON error. The report then leaves
  // out httpStatus, although the time the call took is known and sent.
  h.service.reply({.status = 502, .body = "<html>bad gateway</html>", .content_type = "text/html"});
  h.problem("start_interview");
  h.service.reply({.body = R"({"status":"ok","id":"r"})"});
  h.ok("send_report", report_of("interview-http"));
  const auto body = h.bodies().back();
  EXPECT_TRUE(body.contains("latencyMs"));
  EXPECT_FALSE(body.contains("httpStatus"));
}

// Four bytes are enough, as the tests only follow them through the slot and into base64, where
// they read "iVBORw==".
const std::vector<std::uint8_t> PNG = {0x89, 'P', 'N', 'G'};

TEST(SendReport, ThePictureRules) {
  Harness h;
  auto& picture = h.state().picture;
  json with_picture = report_of("ui-exception");
  with_picture["picture"] = true;

  // Asking for a picture while the slot is empty fails before the service is contacted, so no
  // report goes out without the picture it promised.
  EXPECT_EQ(h.problem("send_report", with_picture).details(), "the picture to send wasn't taken");
  EXPECT_TRUE(h.service.requests().empty());

  h.with(picture, [](auto& slot) { slot = PNG; });
  // An HTTP status of 200 is not enough: the answer's own status says "error", so the report
  // counts as failed. The picture has to stay in the slot, or a second try could not send it.
  h.service.reply({.body = R"({"status":"error","message":"busy"})"});
  EXPECT_EQ(h.problem("send_report", with_picture).details(), "the server answered 200: busy");
  EXPECT_EQ(h.with(picture, [](auto& slot) { return slot; }), PNG);

  h.service.reply({.body = R"({"status":"ok","id":"r"})"});
  h.ok("send_report", with_picture);
  EXPECT_EQ(h.bodies().back()["picture"], "iVBORw==");
  // Once the service has accepted the report, the slot is empty and the same picture cannot go out
  // twice.
  EXPECT_EQ(h.with(picture, [](auto& slot) { return slot; }), std::nullopt);

  // A successful report without the picture empties the slot too.
  h.with(picture, [](auto& slot) { slot = PNG; });
  h.service.reply({.body = R"({"status":"ok","id":"r"})"});
  h.ok("send_report", report_of("ui-exception"));
  EXPECT_FALSE(h.bodies().back().contains("picture"));
  // The slot was filled before the report above, so this refusal shows that the report emptied it.
  // An old picture thus cannot end up in a later report.
  EXPECT_EQ(h.problem("send_report", with_picture).details(), "the picture to send wasn't taken");
}

// Unlike the setting commands, a report needs the service, so the refused address becomes its
// problem. The message ends with the address as it was given, which shows the user what to
// correct.
TEST(SendReport, ARefusedServerAddressIsCopied) {
  Harness h({.service_url = "http://example.com"});
  const auto problem = h.problem("send_report", report_of("crash"));
  EXPECT_EQ(
      problem.details(),
      "the preview's server address must start with https:// (or be this computer for testing): "
      "http://example.com");
}

}  // namespace
