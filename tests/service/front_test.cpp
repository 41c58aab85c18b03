// The service over a real socket: body checks, the size limit, storage, switches, log and stop.
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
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

// Starts the service as a separate process on a temporary folder, sends it requests over HTTP, and
// checks the answers, the log and what is left on disk. Most requests begin as a valid body with
// one member changed or removed, so a refusal can be pinned on that one difference. Tests that
// look at stored data generally stop the process first and then open its SQLite file directly,
// without going through the service's own code. The mode checks are the exception: they need the
// service running, because they look at files that accompany an open database.
constexpr std::string_view SESSION = "fedcba9876543210fedcba9876543210";
// A PNG signature and a little more: enough for the service, which keeps the bytes as sent.
constexpr std::string_view PNG_BASE64 = "iVBORw0KGgoAAAANSUhEUg==";

// A note that the service accepts as it stands. Tests derive their bad bodies from it, so it has
// to stay valid or they would be refused for the wrong reason.
json good_feedback() {
  return {{"appVersion", "0.1.0"}, {"kind", "broke"},     {"macId", MAC_ID},
          {"picture", PNG_BASE64}, {"source", "preview"}, {"text", "The send button froze."}};
}

// A report that is accepted as it stands. It leaves out httpStatus and picture, which are
// optional; the storage test relies on that to see them kept as null.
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

// Takes the body by value, so the caller's object stays as it was. The key is overwritten if
// present and added if not, which is how the unexpected members get in.
json with(json body, const std::string& key, json value) {
  body[key] = std::move(value);
  return body;
}

// Works on a copy too. Erasing a key that is not there changes nothing, so a misspelt key would
// leave the body valid.
json without(json body, const std::string& key) {
  body.erase(key);
  return body;
}

// A body's compact text with its empty member `key` (at any depth) filled with `length` times
// `c`, a character JSON writes as itself: put in place, as the JSON writer would take seconds
// a character at a time for tens of MiB in a debug build.
std::string filled(const json& body, const std::string& key, std::size_t length, char c) {
  // The member as dump() writes it, with no space after the colon: for chip this is "chip":"",
  // nine characters.
  const std::string empty_member = '"' + key + "\":\"\"";
  auto text = body.dump();
  const auto at = text.find(empty_member);
  // A second match would make it unclear which member to fill, so both none and several are thrown
  // as errors in the test itself.
  if (at == std::string::npos || text.find(empty_member, at + 1) != std::string::npos)
    throw std::logic_error("no single empty member " + key);
  // One less than the pattern's length lands between the two quotes: for chip, at + 8 of 9. The
  // text grows in a single insert.
  return text.insert(at + empty_member.size() - 1, length, c);
}

// with(body, key, std::string(length, c)).dump(), written faster.
std::string with_long(const json& body, const std::string& key, std::size_t length, char c) {
  // Emptying the member first gives filled its pattern to find, whether or not the key was there
  // before. The body may hold no other empty member of the same name.
  return filled(with(body, key, ""), key, length, c);
}

// Declared early because the first test already reads the tables; the definition stands further
// down.
std::vector<json> rows(const std::filesystem::path& file, const std::string& table);

// The test framework builds a new fixture for each test, so each starts with a folder of its own.
// A service declared inside a test is destroyed before this member is.
class ServiceFront : public ::testing::Test {
 protected:
  test_support::TempDir data;
};

// The body is raw text and not a JSON value, so that a case can hold broken JSON, a NUL byte or a
// byte order mark.
struct BadBody {
  std::string path;
  std::string body;
  std::string message;
};

// One service takes all the cases in turn, so a refusal must also leave it able to answer the
// next. The tables are checked at the end, once for all of them.
TEST_F(ServiceFront, RefusesEachBadBodyWith400SayingWhatIsWrong) {
  const auto prompt = interviewer_body("Hi", SESSION);
  // Where a limit is tested, the value lies just past it: 4001 characters for 4000, 600001 for
  // 600000. The oversized pictures add 4 characters to 24 MiB, because padded Base64 grows in
  // groups of four. For nesting, 128 brackets get as far as the object check, while 129 fail on
  // depth.
  const std::vector<BadBody> cases = {
      {"/v1/interview", "{\"macId\":", "the body is not JSON"},
      {"/v1/interview", "[1,2]", "the body must be a JSON object"},
      {"/v1/interview", "", "the body is not JSON"},
      {"/v1/interview", prompt.dump() + std::string(1, '\0') + "{",
       "the body must not hold a NUL character"},
      // Escaped, a NUL is refused as it is raw: in a text, as a text, in a key.
      {"/v1/feedback", with(good_feedback(), "text", std::string("a\0b", 3)).dump(),
       "the body must not hold a NUL character"},
      {"/v1/feedback", R"({"text":"\u0000"})", "the body must not hold a NUL character"},
      {"/v1/feedback", R"({"a\u0000":1})", "the body must not hold a NUL character"},
      // Refused the moment the reader passes the depth limit, not after building the value.
      {"/v1/interview", std::string(128, '[') + std::string(128, ']'),
       "the body must be a JSON object"},
      {"/v1/interview", std::string(129, '['), "the body nests deeper than 128 levels"},
      {"/v1/interview", std::string(32 * 1024 * 1024, '['),
       "the body nests deeper than 128 levels"},
      {"/v1/interview", "\xEF\xBB\xBF" + prompt.dump(), "the body is not JSON"},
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
      // Every text member has a cap fitting what the app sends.
      {"/v1/errors", with_long(good_report(), "chip", 30'000'000, 'M'),
       "chip is longer than 40 characters"},
      {"/v1/errors", with(good_report(), "machine", std::string(81, 'M')).dump(),
       "machine is longer than 80 characters"},
      {"/v1/errors", with(good_report(), "macosVersion", std::string(21, '1')).dump(),
       "macosVersion is longer than 20 characters"},
      {"/v1/errors", with(good_report(), "buildId", std::string(81, 'f')).dump(),
       "buildId is longer than 80 characters"},
      {"/v1/errors", with(good_report(), "appVersion", std::string(41, '1')).dump(),
       "appVersion is longer than 40 characters"},
      {"/v1/errors", with_long(good_report(), "picture", 24 * 1024 * 1024 + 4, 'A'),
       "picture is longer than 24 MiB of Base64"},
      {"/v1/feedback", with(good_feedback(), "source", std::string(41, 's')).dump(),
       "source is longer than 40 characters"},
      {"/v1/feedback", with(good_feedback(), "appVersion", std::string(41, '1')).dump(),
       "appVersion is longer than 40 characters"},
      {"/v1/feedback", with_long(good_feedback(), "picture", 24 * 1024 * 1024 + 4, 'A'),
       "picture is longer than 24 MiB of Base64"},
  };
  ServiceProcess service({"--data", data.path().string()});
  for (const auto& c : cases) {
    // Cut to 200 characters, since some of these bodies run to 32 MiB and would flood a failure
    // message.
    SCOPED_TRACE(c.path + " " + c.body.substr(0, 200));
    const auto answer = service.send(c.path, c.body);
    EXPECT_EQ(answer.http, 400);
    EXPECT_EQ(answer.body, (json{{"status", "error"}, {"message", c.message}}));
  }
  // The process has exited by the time the tables are read, so a late write could not slip past
  // the two checks for emptiness.
  EXPECT_EQ(service.stop(SIGTERM), 0);
  EXPECT_TRUE(rows(data / "service.sqlite3", "feedback").empty());
  EXPECT_TRUE(rows(data / "service.sqlite3", "reports").empty());
}

// The other side of the limits above: values exactly at their caps must pass. Where a value cannot
// be accepted for another reason, the test looks for that later error, which shows that the length
// check let it through.
TEST_F(ServiceFront, EachTextMemberMayBeAsLongAsTheAppSendsIt) {
  ServiceProcess service({"--data", data.path().string()});
  // A picture just under its cap is read (and refused only for not being a PNG).
  EXPECT_EQ(
      service.send("/v1/feedback", with_long(good_feedback(), "picture", 24 * 1024 * 1024, 'A'))
          .body,
      (json{{"status", "error"}, {"message", "picture must be a PNG image"}}));
  // Five members sit at their caps at once: 40, 80, 20, 80 and 40 characters. One character more
  // in any of them is a refusal in the test above.
  auto report = good_report();
  report["chip"] = std::string(40, 'M');
  report["machine"] = std::string(80, 'M');
  report["macosVersion"] = std::string(20, '1');
  report["buildId"] = std::string(80, 'f');
  report["appVersion"] = std::string(40, '1');
  EXPECT_EQ(service.post("/v1/errors", report).body["status"], "ok");
  auto note = good_feedback();
  note["source"] = std::string(40, 's');
  EXPECT_EQ(service.post("/v1/feedback", note).body["status"], "ok");
  // Room for a thousand answers of the app's 4000 characters, with Orrin's replies.
  const auto prompt_of = [](std::size_t length) {
    // The content member lies inside the messages array. filled searches the dumped text, so it
    // finds the empty string there without a path to it.
    return filled(interviewer_body("", SESSION), "content", length, 'p');
  };
  // The scripted interviewer does not know the prompt, but it was let through to it.
  EXPECT_EQ(service.send("/v1/interview", prompt_of(8'000'000)).http, 422);
  // One more is refused as too large, which the app tells apart from a bad request.
  const auto answer = service.send("/v1/interview", prompt_of(8'000'001));
  // The other text members answer 400 when too long, but the prompt answers 413. At about 8
  // million bytes the body is far below the 32 MiB limit, so this comes from the content check and
  // not from the body limit.
  EXPECT_EQ(answer.http, 413);
  EXPECT_EQ(answer.body,
            (json{{"status", "error"}, {"message", "content is longer than 8000000 characters"}}));
}

// The emoji takes 4 bytes in UTF-8, so 4000 of them are 16000 bytes. A limit counted in bytes, or
// in UTF-16 units at 8000, would refuse a note that is exactly at the cap.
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
  // The 2 leaves room for the closing quote and brace, so head, filler and ending add up to the
  // limit to the byte.
  std::string at_limit = head + std::string(LIMIT - head.size() - 2, 'a') + "\"}";
  // Stops here if the sum is off, since the next two requests mean something only at the limit and
  // one byte past it.
  ASSERT_EQ(at_limit.size(), LIMIT);
  const auto read = service.send("/v1/feedback", at_limit);
  // 400 with the text's own error shows that the whole body was taken in and parsed; a body
  // refused for its size would have given 413.
  EXPECT_EQ(read.http, 400);
  EXPECT_EQ(read.body["message"], "text is longer than 4000 characters");
  at_limit.push_back(' ');  // trailing white space: still JSON, one byte over
  const auto refused = service.send("/v1/feedback", at_limit);
  EXPECT_EQ(refused.http, 413);
  EXPECT_EQ(refused.body,
            (json{{"status", "error"}, {"message", "the body is larger than 32 MiB"}}));
}

// headers holds what a case adds or overrides. Where it names no Host, the HTTP client fills in
// the right one, so cases about the content type fail on that alone.
struct WebRequest {
  std::string name;
  httplib::Headers headers;
  std::string content_type;
  int http;
  std::string message;
};

// What any web page the person visits can make their browser send to this machine.
TEST_F(ServiceFront, RequestsABrowserCouldSendForAWebPageAreRefusedAndNothingIsKept) {
  ServiceProcess service({"--data", data.path().string()});
  // The port differs between runs and is part of both the Host headers and the expected message,
  // so the cases are built after the service has started.
  const auto port = std::to_string(service.port());
  const std::string from_page =
      "requests from web pages are refused: this service takes no request with an Origin header";
  const std::string wrong_host =
      "the Host header must be localhost, a 127.x.x.x address or "
      "[::1], with port " +
      port;
  const std::string not_json = "the body must be sent as Content-Type: application/json";
  const std::vector<WebRequest> cases = {
      {"a no-cors form post",
       {{"Origin", "https://evil.example"}, {"Host", "evil.example:" + port}},
       "text/plain",
       403,
       from_page},
      {"an Origin alone", {{"Origin", "https://evil.example"}}, "application/json", 403, from_page},
      {"a null Origin", {{"Origin", "null"}}, "application/json", 403, from_page},
      {"a rebound name", {{"Host", "evil.example:" + port}}, "application/json", 403, wrong_host},
      {"a name that starts like loopback",
       {{"Host", "127.0.0.1.nip.io.example:" + port}},
       "application/json",
       403,
       wrong_host},
      {"another port", {{"Host", "127.0.0.1:1"}}, "application/json", 403, wrong_host},
      {"no port", {{"Host", "localhost"}}, "application/json", 403, wrong_host},
      {"an empty Host", {{"Host", ""}}, "application/json", 403, wrong_host},
      {"text", {}, "text/plain", 415, not_json},
      {"a form", {}, "application/x-www-form-urlencoded", 415, not_json},
      {"multipart", {}, "multipart/form-data; boundary=x", 415, not_json},
      {"JSON's name inside another type", {}, "text/plain; x=application/json", 415, not_json},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Client client("127.0.0.1", service.port());
    const auto answer =
        client.Post("/v1/feedback", c.headers, good_feedback().dump(), c.content_type.c_str());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.http);
    EXPECT_EQ(json::parse(answer->body), (json{{"status", "error"}, {"message", c.message}}));
    // Without this header a browser keeps the answer from the page's script, so even the error
    // text is not readable there.
    EXPECT_FALSE(answer->has_header("Access-Control-Allow-Origin"));
  }
  // The preflight a page's JSON fetch needs fails too.
  httplib::Client client("127.0.0.1", service.port());
  // A browser sends this OPTIONS request before a cross-origin POST of JSON. With a 403 and no
  // allow headers it does not go on to send the POST.
  const auto preflight =
      client.Options("/v1/feedback", {{"Origin", "https://evil.example"},
                                      {"Access-Control-Request-Method", "POST"},
                                      {"Access-Control-Request-Headers", "content-type"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 403);
  EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Origin"));
  EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Methods"));

  // Every loopback spelling of this service is served, with JSON's own parameters.
  for (const auto& host :
       {"localhost:" + port, "127.0.0.1:" + port, "127.1.2.3:" + port, "[::1]:" + port}) {
    SCOPED_TRACE(host);
    httplib::Client ok("127.0.0.1", service.port());
    const auto answer = ok.Post("/v1/feedback", {{"Host", host}}, good_feedback().dump(),
                                "application/json; charset=utf-8");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
  }
  EXPECT_EQ(service.stop(SIGTERM), 0);
  // One row for each of the four accepted hosts. Any row left by a refused request would raise the
  // count.
  EXPECT_EQ(rows(data / "service.sqlite3", "feedback").size(), 4u);
}

// Tries an unknown path that is a known one plus a letter, which a prefix match would let through,
// then a known path with the wrong method. Both must carry the JSON error body and not a bare 404.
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
  // Opened read-only, so a missing file is an error and is not created empty. These are EXPECT and
  // not ASSERT because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  // Ordering by id puts the rows in the order the tests index them. The table name is joined in as
  // text because SQLite cannot bind a name as a parameter.
  const std::string query = "SELECT * FROM " + table + " ORDER BY id";
  EXPECT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), SQLITE_OK);
  std::vector<json> out;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    json row = json::object();
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const std::string name = sqlite3_column_name(statement, i);
      // Goes by the type of the stored value in this row, not by the column's declaration. That
      // keeps a null apart from an empty text, which the checks on omitted members depend on.
      switch (sqlite3_column_type(statement, i)) {
        case SQLITE_NULL:
          row[name] = nullptr;
          break;
        case SQLITE_INTEGER:
          row[name] = sqlite3_column_int64(statement, i);
          break;
        case SQLITE_BLOB:
          // The length is passed on its own because a picture holds zero bytes, and a plain C
          // string would end at the first one.
          row[name] = std::string(static_cast<const char*>(sqlite3_column_blob(statement, i)),
                                  sqlite3_column_bytes(statement, i));
          break;
        default:
          row[name] = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      }
    }
    out.push_back(row);
  }
  // The statement goes first: sqlite3_close refuses to close a connection that still has an
  // unfinalized statement.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return out;
}

TEST_F(ServiceFront, KeepsANoteWithItsPictureAndAReportInSqlite) {
  // Neither nested nor the data folder inside it exists yet, so the service has to create both
  // levels.
  ServiceProcess service({"--data", (data / "nested" / "data").string()});
  const auto note = service.post("/v1/feedback", good_feedback());
  // The base report already lacks httpStatus and picture, so with these two removed the row should
  // hold four nulls.
  const auto bare =
      service.post("/v1/errors", without(without(good_report(), "code"), "latencyMs"));
  const auto report = service.post("/v1/errors", with(good_report(), "httpStatus", 502));
  ASSERT_EQ(note.http, 200);
  // Notes and reports are numbered apart: the first report is report-1 although a note was stored
  // before it.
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
  // The column holds the decoded bytes, not the Base64 text that was sent. PNG_BASE64 is decoded
  // here to compare like with like.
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
  // SQLite has no boolean type, so the report's true comes back as the integer 1.
  EXPECT_EQ(reports[1]["preview"], 1);
  EXPECT_EQ(reports[1]["timestamp"], "2026-03-07T12:30:00.250Z");
  // The time of arrival cannot be known in advance, so only its length is checked: 24, the same as
  // 2026-03-07T12:30:00.250Z.
  EXPECT_EQ(reports[1]["received"].get<std::string>().size(), 24u);

  // A second run adds to the same file.
  ServiceProcess again({"--data", (data / "nested" / "data").string()});
  // feedback-2 from a new process shows that the numbering continues from the file and does not
  // restart with each run.
  EXPECT_EQ(again.post("/v1/feedback", good_feedback()).body["id"], "feedback-2");
}

// The mask also keeps the set-user-ID, set-group-ID and sticky bits, so an exact comparison fails
// if one of those is set unexpectedly.
std::filesystem::perms mode_of(const std::filesystem::path& path) {
  return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

TEST_F(ServiceFront, KeepsItsFolderAndEveryFileForThePersonAlone) {
  using std::filesystem::perms;
  // Not created here: this folder is the service's to make, and must come out with access for its
  // owner alone.
  const auto fresh = data / "fresh" / "store";
  // An older run left its folder and file readable by everyone.
  const auto older = data / "older";
  std::filesystem::create_directories(older);
  std::filesystem::permissions(older, perms::owner_all | perms::group_read | perms::group_exec |
                                          perms::others_read | perms::others_exec);
  { std::ofstream(older / "service.sqlite3"); }
  // The block above closes the stream, so the file exists, empty, before its mode is set. Setting
  // it explicitly to 0644 makes the start independent of the umask. SQLite takes an empty file as
  // a new database.
  std::filesystem::permissions(older / "service.sqlite3", perms::owner_read | perms::owner_write |
                                                              perms::group_read |
                                                              perms::others_read);
  // A folder shared with other files (a --data of /tmp, say) keeps its mode; the files do not.
  const auto shared = data / "shared";
  std::filesystem::create_directories(shared);
  { std::ofstream(shared / "notes.txt"); }
  const auto shared_mode = perms::owner_all | perms::group_read | perms::group_exec |
                           perms::others_read | perms::others_exec;
  // The same 0755 as the older folder. What sets the two apart is the notes.txt inside, and this
  // one must keep its mode.
  std::filesystem::permissions(shared, shared_mode);
  for (const auto& folder : {fresh, older, shared}) {
    SCOPED_TRACE(folder.string());
    ServiceProcess service({"--data", folder.string()});
    // The note is stored before any mode is read, so the database has been written to by then.
    ASSERT_EQ(service.post("/v1/feedback", good_feedback()).body["status"], "ok");
    EXPECT_EQ(mode_of(folder), folder == shared ? shared_mode : perms::owner_all);
    // The write-ahead log and its index exist while the service runs.
    for (const auto* name : {"service.sqlite3", "service.sqlite3-wal", "service.sqlite3-shm"}) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(std::filesystem::exists(folder / name));
      // The expected mode is 0600 in all three folders, including the file that started out as
      // 0644 and those in the folder whose own mode is left alone.
      EXPECT_EQ(mode_of(folder / name), perms::owner_read | perms::owner_write);
    }
  }
}

// The switches replace the answer and not the checks. A full service still answers 400 to a bad
// kind, so an app under test meets the same body errors in either mode.
TEST_F(ServiceFront, FullAndRefuseAnswerEveryEndpointAfterTheBodyIsChecked) {
  ServiceProcess full({"--data", data.path().string(), "--full", "Come back tomorrow."});
  const auto turn = full.post("/v1/interview", interviewer_body("Hi", SESSION));
  // The two answers differ in shape: full carries its text as reason, refused carries it as
  // message.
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
  // The delay is given in seconds, so 0.4 must hold the answer for at least 400 ms. The clock was
  // read before the request was sent, so the measured time covers the whole wait.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));

  ServiceProcess slow({"--data", data.path().string(), "--delay", "600"});
  // The post blocks until the service answers, so it runs on its own thread while the test sends
  // the stop. The client must still receive a proper JSON error and not a dropped connection.
  std::thread waiting([&] {
    const auto answer = slow.post("/v1/feedback", good_feedback());
    EXPECT_EQ(answer.body, (json{{"status", "error"}, {"message", "the service is stopping"}}));
  });
  // The request is under way once the service has read it; give it that moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(slow.stop(SIGTERM), 0);
  waiting.join();
  // Measured after the join, so it includes the answer reaching the client. 30 seconds is generous
  // for a slow machine and still far below the 600 of the delay.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(30));
}

TEST_F(ServiceFront, LogsOneLinePerRequestWithoutBodiesOrPrompts) {
  ServiceProcess service({"--data", data.path().string()});
  // The same marker goes into a prompt and a note, so one search of the log later covers both.
  service.post("/v1/interview", interviewer_body("secret-marker-prompt", SESSION));
  service.post("/v1/feedback", with(good_feedback(), "text", "secret-marker-note"));
  service.send("/v1/feedback", "{");
  // Refused by the service before httplib reads it (a chunked body), and logged all the same.
  httplib::Client client("127.0.0.1", service.port());
  const auto chunked = client.Post(
      "/v1/errors",
      [](std::size_t, httplib::DataSink& sink) {
        // This form of Post is given no length, so the client sends the body chunked; done ends it
        // after these two bytes.
        sink.write("{}", 2);
        sink.done();
        return true;
      },
      "application/json");
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->status, 411);
  // The log line is written after the answer has gone, so receiving the 411 does not mean the line
  // is there yet.
  ASSERT_TRUE(service.wait_for_lines("/v1/errors", 1));
  // Stopped with SIGINT, where other tests use SIGTERM: both must end in a clean exit with status
  // 0.
  EXPECT_EQ(service.stop(SIGINT), 0);
  const auto log = service.log();
  EXPECT_EQ(log.find("secret-marker"), std::string::npos) << log;
  const auto interview = service.request_lines("/v1/interview");
  ASSERT_EQ(interview.size(), 1u);
  // The prompt is not one the scripted interviewer knows, so it says error.
  EXPECT_TRUE(interview[0].starts_with("/v1/interview error ")) << interview[0];
  EXPECT_TRUE(interview[0].ends_with(" ms")) << interview[0];
  const auto feedback = service.request_lines("/v1/feedback");
  // Each line is written once its answer has gone, so the quick refusal may be written before the
  // note's line: one of each, in either order.
  ASSERT_EQ(feedback.size(), 2u);
  const auto ok = std::ranges::count_if(
      feedback, [](const std::string& line) { return line.starts_with("/v1/feedback ok "); });
  const auto refused = std::ranges::count_if(
      feedback, [](const std::string& line) { return line.starts_with("/v1/feedback error "); });
  EXPECT_EQ(ok, 1) << log;
  EXPECT_EQ(refused, 1) << log;
  EXPECT_TRUE(service.request_lines("/v1/errors")[0].starts_with("/v1/errors error ")) << log;
  EXPECT_NE(log.find("orrin-preview-service: stopped"), std::string::npos);
}

TEST_F(ServiceFront, HelpAndBadFlags) {
  const auto help = run_service({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: orrin-preview-service [options]"), std::string::npos);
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
    // Put in front and not appended: the case with a bare --port needs it to be the last argument,
    // or it would take --data as its value and fail for a different reason.
    with_data.insert(with_data.begin(), {"--data", data.path().string()});
    const auto run = run_service(with_data);
    // Each list is wrong in one way: a number out of range, an unknown engine, a delay that is no
    // number, an unknown flag, a missing value, an empty model name, or an address that is not
    // loopback. All must end with status 1 and a message under the program's name.
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_TRUE(run.err.starts_with("orrin-preview-service: ")) << run.err;
  }
}

TEST_F(ServiceFront, ListensOnLoopbackOnlyByDefault) {
  ServiceProcess service({"--data", data.path().string()});
  // No --listen is given, so this is the default address. The search ends at the colon, which lets
  // any port match.
  EXPECT_NE(service.log().find("listening on http://127.0.0.1:"), std::string::npos);
}

}  // namespace
}  // namespace service_test
