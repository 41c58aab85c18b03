// The service over a real socket: body checks, the size limit, storage, switches, log and stop.
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "service/body/base64.hpp"
#include "service_process.hpp"
#include "support/stand_in.hpp"

namespace service_test {
namespace {

using nlohmann::json;

constexpr std::string_view SESSION = "fedcba9876543210fedcba9876543210";
// A PNG signature and a little more: enough for the service, which keeps the bytes as sent.
constexpr std::string_view PNG_BASE64 = "iVBORw0KGgoAAAANSUhEUg==";

json good_feedback() {
  return {{"appVersion", "0.1.0"}, {"kind", "broke"},     {"macId", MAC_ID},
          {"picture", PNG_BASE64}, {"source", "preview"}, {"text", "The send button froze."}};
}

json good_report() {
  return {{"appVersion", "0.1.0"},
          {"buildId", "f86a6db"},
          {"chip", "Apple M2"},
          {"code", "curl-28"},
          {"eventType", "interview-http"},
          {"latencyMs", 120000},
          {"macId", MAC_ID},
          {"machine", "Mac14,2, 16 GB"},
          {"macosVersion", "14.5"},
          {"preview", true},
          {"timestamp", "2026-03-07T12:30:00.250Z"}};
}

json with(json body, const std::string& key, json value) {
  body[key] = std::move(value);
  return body;
}

json without(json body, const std::string& key) {
  body.erase(key);
  return body;
}

class ServiceFront : public ::testing::Test {
 protected:
  test_support::TempDir data;
};

struct BadBody {
  std::string path;
  std::string body;
  std::string message;
};

TEST_F(ServiceFront, RefusesEachBadBodyWith400SayingWhatIsWrong) {
  const auto prompt = interviewer_body("Hi", SESSION);
  const std::vector<BadBody> cases = {
      {"/v1/interview", "{\"macId\":", "the body is not JSON"},
      {"/v1/interview", "[1,2]", "the body must be a JSON object"},
      {"/v1/interview", "", "the body is not JSON"},
      {"/v1/interview", prompt.dump() + std::string(1, '\0') + "{", "the body is not JSON"},
      {"/v1/interview", without(prompt, "macId").dump(), "missing member macId"},
      {"/v1/interview", with(prompt, "macId", "0123456789ABCDEF0123456789ABCDEF").dump(),
       "macId must be 32 lower-case hexadecimal characters"},
      {"/v1/interview", with(prompt, "macId", "0123456789abcdef").dump(),
       "macId must be 32 lower-case hexadecimal characters"},
      {"/v1/interview", with(prompt, "sessionId", 7).dump(), "sessionId must be a string"},
      {"/v1/plan", without(prompt, "sessionId").dump(), "missing member sessionId"},
      {"/v1/interview", with(prompt, "model", "gpt").dump(), "unexpected member model"},
      {"/v1/interview", with(prompt, "messages", json::array()).dump(),
       "messages must be an array of exactly one message"},
      {"/v1/interview",
       with(prompt, "messages", {prompt["messages"][0], prompt["messages"][0]}).dump(),
       "messages must be an array of exactly one message"},
      {"/v1/interview", with(prompt, "messages", {{{"content", "Hi"}, {"role", "system"}}}).dump(),
       "the message's role must be user"},
      {"/v1/interview",
       with(prompt, "messages", {{{"content", "Hi"}, {"role", "user"}, {"name", "x"}}}).dump(),
       "the message must be an object with exactly content and role"},
      {"/v1/interview", with(prompt, "messages", {{{"content", 3}, {"role", "user"}}}).dump(),
       "content must be a string"},
      {"/v1/interview", with(prompt, "messages", {{{"content", "  "}, {"role", "user"}}}).dump(),
       "the message's content must not be empty"},
      {"/v1/feedback", with(good_feedback(), "kind", "ugly").dump(),
       "kind must be looks, confused or broke"},
      {"/v1/feedback", with(good_feedback(), "picture", "iVBORw0KGgo=AAA").dump(),
       "picture must be standard Base64 with padding"},
      {"/v1/feedback", with(good_feedback(), "picture", "R0lGODlhAQABAAAAACw=").dump(),
       "picture must be a PNG image"},
      {"/v1/feedback", with(good_feedback(), "text", std::string(4001, 'a')).dump(),
       "text is longer than 4000 characters"},
      {"/v1/feedback", with(without(good_feedback(), "picture"), "text", " \n ").dump(),
       "a note needs some words or a picture"},
      {"/v1/feedback", without(good_feedback(), "source").dump(), "missing member source"},
      {"/v1/feedback", with(good_feedback(), "appVersion", "").dump(),
       "appVersion must not be empty"},
      {"/v1/errors", with(good_report(), "eventType", "crashed").dump(),
       "eventType must be crash, interview-http, plan-http, ui-exception, save-failed or "
       "feedback-failed"},
      {"/v1/errors", with(good_report(), "httpStatus", 70000).dump(),
       "httpStatus must be a whole number from 0 to 65535"},
      {"/v1/errors", with(good_report(), "httpStatus", -1).dump(),
       "httpStatus must be a whole number from 0 to 65535"},
      {"/v1/errors", with(good_report(), "latencyMs", 600001).dump(),
       "latencyMs must be a whole number from 0 to 600000"},
      {"/v1/errors", with(good_report(), "latencyMs", 12.5).dump(),
       "latencyMs must be a whole number from 0 to 600000"},
      {"/v1/errors", with(good_report(), "preview", false).dump(), "preview must be true"},
      {"/v1/errors", without(good_report(), "preview").dump(), "missing member preview"},
      {"/v1/errors", with(good_report(), "timestamp", "2026-03-07 12:30:00.250Z").dump(),
       "timestamp must be UTC time as YYYY-MM-DDTHH:MM:SS.mmmZ"},
      {"/v1/errors", with(good_report(), "timestamp", "2026-13-07T12:30:00.250Z").dump(),
       "timestamp must be UTC time as YYYY-MM-DDTHH:MM:SS.mmmZ"},
      {"/v1/errors", with(good_report(), "code", "curl 28").dump(),
       "code must be 1 to 40 ASCII letters, digits, dots, hyphens or underscores"},
      {"/v1/errors", with(good_report(), "note", "hi").dump(), "unexpected member note"},
  };
  ServiceProcess service({"--data", data.path().string()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.body.substr(0, 200));
    const auto answer = service.send(c.path, c.body);
    EXPECT_EQ(answer.http, 400);
    EXPECT_EQ(answer.body, (json{{"status", "error"}, {"message", c.message}}));
  }
}

TEST_F(ServiceFront, NoteTextCountsCharactersNotBytes) {
  ServiceProcess service({"--data", data.path().string()});
  std::string emoji;
  for (int i = 0; i < 4000; ++i) emoji += "\U0001F600";
  const auto answer = service.post("/v1/feedback", with(good_feedback(), "text", emoji));
  EXPECT_EQ(answer.http, 200);
  EXPECT_EQ(answer.body["status"], "ok");
}

TEST_F(ServiceFront, BodiesOverThirtyTwoMebibytesGet413AndTheLimitItselfIsRead) {
  ServiceProcess service({"--data", data.path().string()});
  constexpr std::size_t LIMIT = 32 * 1024 * 1024;
  const std::string head = R"({"appVersion":"0.1.0","kind":"broke","macId":")" +
                           std::string(MAC_ID) + R"(","source":"preview","text":")";
  std::string at_limit = head + std::string(LIMIT - head.size() - 2, 'a') + "\"}";
  ASSERT_EQ(at_limit.size(), LIMIT);
  const auto read = service.send("/v1/feedback", at_limit);
  EXPECT_EQ(read.http, 400);
  EXPECT_EQ(read.body["message"], "text is longer than 4000 characters");
  at_limit.push_back(' ');  // trailing white space: still JSON, one byte over
  const auto refused = service.send("/v1/feedback", at_limit);
  EXPECT_EQ(refused.http, 413);
  EXPECT_EQ(refused.body,
            (json{{"status", "error"}, {"message", "the body is larger than 32 MiB"}}));
}

TEST_F(ServiceFront, ABigBodySentAsAFormIsToldToComeAsJson) {
  ServiceProcess service({"--data", data.path().string()});
  httplib::Client client("127.0.0.1", service.port());
  const auto body = with(good_feedback(), "picture", std::string(9000, 'A')).dump();
  const auto form = client.Post("/v1/feedback", body, "application/x-www-form-urlencoded");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 413);
  EXPECT_EQ(json::parse(form->body)["message"],
            "a form-encoded body may be at most 8 KiB; send the JSON with Content-Type: "
            "application/json");
  // The same bytes as JSON are read (and here refused for what they hold).
  EXPECT_EQ(service.send("/v1/feedback", body).body["message"], "picture must be a PNG image");
}

TEST_F(ServiceFront, UnknownPathsAndOtherMethodsGet404InTheEnvelope) {
  ServiceProcess service({"--data", data.path().string()});
  const auto answer = service.send("/v1/interviews", "{}");
  EXPECT_EQ(answer.http, 404);
  EXPECT_EQ(answer.body["status"], "error");
  httplib::Client client("127.0.0.1", service.port());
  const auto get = client.Get("/v1/interview");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 404);
  EXPECT_EQ(json::parse(get->body)["status"], "error");
}

// Reads rows of one table as JSON objects, the way a person looking at the file would.
std::vector<json> rows(const std::filesystem::path& file, const std::string& table) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  const std::string query = "SELECT * FROM " + table + " ORDER BY id";
  EXPECT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), SQLITE_OK);
  std::vector<json> out;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    json row = json::object();
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const std::string name = sqlite3_column_name(statement, i);
      switch (sqlite3_column_type(statement, i)) {
        case SQLITE_NULL:
          row[name] = nullptr;
          break;
        case SQLITE_INTEGER:
          row[name] = sqlite3_column_int64(statement, i);
          break;
        case SQLITE_BLOB:
          row[name] = std::string(static_cast<const char*>(sqlite3_column_blob(statement, i)),
                                  sqlite3_column_bytes(statement, i));
          break;
        default:
          row[name] = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      }
    }
    out.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return out;
}

TEST_F(ServiceFront, KeepsANoteWithItsPictureAndAReportInSqlite) {
  ServiceProcess service({"--data", (data / "nested" / "data").string()});
  const auto note = service.post("/v1/feedback", good_feedback());
  const auto bare =
      service.post("/v1/errors", without(without(good_report(), "code"), "latencyMs"));
  const auto report = service.post("/v1/errors", with(good_report(), "httpStatus", 502));
  ASSERT_EQ(note.http, 200);
  EXPECT_EQ(note.body, (json{{"status", "ok"}, {"id", "feedback-1"}}));
  EXPECT_EQ(bare.body, (json{{"status", "ok"}, {"id", "report-1"}}));
  EXPECT_EQ(report.body, (json{{"status", "ok"}, {"id", "report-2"}}));
  EXPECT_EQ(service.stop(SIGTERM), 0);

  const auto file = data / "nested" / "data" / "service.sqlite3";
  const auto notes = rows(file, "feedback");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]["kind"], "broke");
  EXPECT_EQ(notes[0]["mac_id"], MAC_ID);
  EXPECT_EQ(notes[0]["source"], "preview");
  EXPECT_EQ(notes[0]["app_version"], "0.1.0");
  EXPECT_EQ(notes[0]["text"], "The send button froze.");
  EXPECT_EQ(notes[0]["picture"], *service::body::base64_decode(PNG_BASE64));
  EXPECT_TRUE(notes[0]["picture"].get<std::string>().starts_with("\x89PNG"));

  const auto reports = rows(file, "reports");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0]["code"], nullptr);
  EXPECT_EQ(reports[0]["latency_ms"], nullptr);
  EXPECT_EQ(reports[0]["http_status"], nullptr);
  EXPECT_EQ(reports[0]["picture"], nullptr);
  EXPECT_EQ(reports[1]["code"], "curl-28");
  EXPECT_EQ(reports[1]["event_type"], "interview-http");
  EXPECT_EQ(reports[1]["http_status"], 502);
  EXPECT_EQ(reports[1]["latency_ms"], 120000);
  EXPECT_EQ(reports[1]["machine"], "Mac14,2, 16 GB");
  EXPECT_EQ(reports[1]["macos_version"], "14.5");
  EXPECT_EQ(reports[1]["preview"], 1);
  EXPECT_EQ(reports[1]["timestamp"], "2026-03-07T12:30:00.250Z");
  EXPECT_EQ(reports[1]["received"].get<std::string>().size(), 24u);

  // A second run adds to the same file.
  ServiceProcess again({"--data", (data / "nested" / "data").string()});
  EXPECT_EQ(again.post("/v1/feedback", good_feedback()).body["id"], "feedback-2");
}

TEST_F(ServiceFront, FullAndRefuseAnswerEveryEndpointAfterTheBodyIsChecked) {
  ServiceProcess full({"--data", data.path().string(), "--full", "Come back tomorrow."});
  const auto turn = full.post("/v1/interview", interviewer_body("Hi", SESSION));
  EXPECT_EQ(turn.body, (json{{"status", "full"}, {"reason", "Come back tomorrow."}}));
  EXPECT_EQ(full.post("/v1/feedback", good_feedback()).body["status"], "full");
  EXPECT_EQ(full.post("/v1/feedback", with(good_feedback(), "kind", "x")).http, 400);

  ServiceProcess refuse({"--data", data.path().string(), "--refuse", "Not today."});
  EXPECT_EQ(refuse.post("/v1/plan", interviewer_body("Hi", SESSION)).body,
            (json{{"status", "refused"}, {"message", "Not today."}}));
  EXPECT_EQ(refuse.post("/v1/errors", good_report()).body["status"], "refused");
}

TEST_F(ServiceFront, DelayHoldsEachAnswerAndAStopCutsItShort) {
  ServiceProcess service({"--data", data.path().string(), "--delay", "0.4"});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(service.post("/v1/feedback", good_feedback()).body["status"], "ok");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));

  ServiceProcess slow({"--data", data.path().string(), "--delay", "600"});
  std::thread waiting([&] {
    const auto answer = slow.post("/v1/feedback", good_feedback());
    EXPECT_EQ(answer.body, (json{{"status", "error"}, {"message", "the service is stopping"}}));
  });
  // The request is under way once the service has read it; give it that moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(slow.stop(SIGTERM), 0);
  waiting.join();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(30));
}

TEST_F(ServiceFront, LogsOneLinePerRequestWithoutBodiesOrPrompts) {
  ServiceProcess service({"--data", data.path().string()});
  service.post("/v1/interview", interviewer_body("secret-marker-prompt", SESSION));
  service.post("/v1/feedback", with(good_feedback(), "text", "secret-marker-note"));
  service.send("/v1/feedback", "{");
  EXPECT_EQ(service.stop(SIGINT), 0);
  const auto log = service.log();
  EXPECT_EQ(log.find("secret-marker"), std::string::npos) << log;
  const auto interview = service.request_lines("/v1/interview");
  ASSERT_EQ(interview.size(), 1u);
  // The prompt is not one the scripted interviewer knows, so it says error.
  EXPECT_TRUE(interview[0].starts_with("/v1/interview error ")) << interview[0];
  EXPECT_TRUE(interview[0].ends_with(" ms")) << interview[0];
  const auto feedback = service.request_lines("/v1/feedback");
  ASSERT_EQ(feedback.size(), 2u);
  EXPECT_TRUE(feedback[0].starts_with("/v1/feedback ok ")) << feedback[0];
  EXPECT_TRUE(feedback[1].starts_with("/v1/feedback error ")) << feedback[1];
  EXPECT_NE(log.find("preview-service: stopped"), std::string::npos);
}

TEST_F(ServiceFront, HelpAndBadFlags) {
  const auto help = run_service({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: preview-service [options]"), std::string::npos);
  EXPECT_NE(help.out.find("--openai-key-env"), std::string::npos);
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--port", "70000"},
                                             {"--engine", "magic"},
                                             {"--delay", "soon"},
                                             {"--bogus", "1"},
                                             {"--port"},
                                             {"--engine", "openai", "--openai-model", ""},
                                             {"--listen", "203.0.113.7", "--port", "0"}}) {
    auto with_data = args;
    with_data.insert(with_data.begin(), {"--data", data.path().string()});
    const auto run = run_service(with_data);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_TRUE(run.err.starts_with("preview-service: ")) << run.err;
  }
}

TEST_F(ServiceFront, ListensOnLoopbackOnlyByDefault) {
  ServiceProcess service({"--data", data.path().string()});
  EXPECT_NE(service.log().find("listening on http://127.0.0.1:"), std::string::npos);
}

}  // namespace
}  // namespace service_test
