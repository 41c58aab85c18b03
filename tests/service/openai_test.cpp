// The openai engine against a small chat-completions server in the test.
#include <signal.h>

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "interview/interview.hpp"
#include "service/openai/openai.hpp"
#include "service_process.hpp"
#include "support/stand_in.hpp"
#include "text/text.hpp"

namespace service_test {
namespace {

using nlohmann::json;

// All the requests in these tests carry this one session, so whatever a request leaves behind in
// the service is there for the next one in the same test.
constexpr std::string_view SESSION = "abcdefabcdefabcdefabcdefabcdef12";
// The key that start() hands to the service. Tests look for this exact text in answers, logs and
// error output, so it must not occur there for any other reason.
constexpr std::string_view KEY = "sk-test-0123456789ABCDEFabcdef";

// A turn the service accepts as it stands. The failing cases take a fresh copy and change one
// member, so the message they get can only come from that change. If the agreed shape gains a
// member, it has to be added here or the passing cases fail too.
json good_turn() {
  return {{"reply", "Hi, I'm Orrin. What's the app you have in mind?"},
          {"summary",
           {{"title", ""},
            {"idea", ""},
            {"audience", ""},
            {"why", ""},
            {"feel", ""},
            {"platform", ""},
            {"done", ""}}},
          {"suggestions", json::array()},
          {"stage", "interviewing"},
          {"asks", "idea"}};
}

// Wraps a model's text in the envelope of a chat completion. The content is a string, not an
// object, so a turn is dumped before it goes in and the envelope is dumped again: JSON inside
// JSON, parsed in two steps by the service. The extra braces make choices an array of one object.
json completion(const std::string& content) {
  return {{"id", "chatcmpl-1"},
          {"object", "chat.completion"},
          {"choices",
           {{{"index", 0},
             {"message", {{"role", "assistant"}, {"content", content}}},
             {"finish_reason", "stop"}}}}};
}

// A chat-completions endpoint that keeps what it was sent and answers as the test says.
class FakeModel {
 public:
  // The route is set and the port bound before the thread starts, so url() is right as soon as the
  // constructor returns, and port_ can be read without the lock because it doesn't change
  // afterwards.
  FakeModel() {
    server_.Post("/v1/chat/completions",
                 [this](const httplib::Request& request, httplib::Response& response) {
                   // The lock is held while answer_ runs. An answer must therefore not call
                   // bodies(), last_body() or another method that locks, since std::mutex can't be
                   // taken twice by one thread.
                   std::lock_guard lock(mutex_);
                   // The request is kept before it is answered, so once the service has replied,
                   // the test finds it here. A missing Authorization header is kept as an empty
                   // string, which keeps both vectors the same length.
                   bodies_.push_back(json::parse(request.body));
                   authorizations_.push_back(request.get_header_value("Authorization"));
                   const auto [status, body] = answer_(bodies_.back());
                   response.status = status;
                   response.set_content(body, "application/json");
                 });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // Stopping makes listen_after_bind return, and only then can the join end. Without the join,
  // destroying a running std::thread would terminate the test program.
  ~FakeModel() {
    server_.stop();
    thread_.join();
  }
  // The answer stays in force until the next one is set, so a service that asks twice gets it
  // twice. It is stored beyond this call: a callable that captures locals by reference has to be
  // replaced before a request comes after those locals are gone.
  void answer_with(std::function<std::pair<int, std::string>()> answer) {
    std::lock_guard lock(mutex_);
    answer_ = [answer = std::move(answer)](const json&) { return answer(); };
  }
  // Answers from what the request asked for, as a server of one kind or another does.
  void behave(std::function<std::pair<int, std::string>(const json& body)> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  // Returns a copy, so a test can walk the list without the lock while the server thread adds to
  // its own.
  std::vector<json> bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  // Ends in a slash, while the handler answers only at /v1/chat/completions. A service that joined
  // the two with a doubled slash would get a 404 here.
  std::string url() const { return origin() + "/v1/"; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // How the service names this server and the model the tests ask for.
  std::string named() const { return "the model server at " + origin() + " (model test-model)"; }
  // Needs at least one earlier request, as back() on an empty vector is undefined. The same holds
  // for last_authorization().
  json last_body() {
    std::lock_guard lock(mutex_);
    return bodies_.back();
  }
  std::string last_authorization() {
    std::lock_guard lock(mutex_);
    return authorizations_.back();
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  // Guards bodies_, authorizations_ and answer_, which the test's thread and the server's threads
  // share.
  std::mutex mutex_;
  std::vector<json> bodies_;
  std::vector<std::string> authorizations_;
  // Until a test sets its own answer, the model returns a good turn to whatever it is asked.
  std::function<std::pair<int, std::string>(const json&)> answer_ = [](const json&) {
    return std::pair{200, completion(good_turn().dump()).dump()};
  };
};

class ServiceOpenAi : public ::testing::Test {
 protected:
  // The service is told the name of the environment variable, and the key itself goes only into
  // the environment, never onto the command line. Tests that need another key build their own
  // ServiceProcess.
  ServiceProcess start() {
    return ServiceProcess(
        {"--data", data.path().string(), "--engine", "openai", "--openai-url", model.url(),
         "--openai-model", "test-model", "--openai-key-env", "PREVIEW_TEST_KEY"},
        {{"PREVIEW_TEST_KEY", std::string(KEY)}});
  }
  test_support::TempDir data;
  FakeModel model;
};

TEST_F(ServiceOpenAi, ForwardsThePromptWithTheTurnSchemaAndTheKeyOnlyInTheHeader) {
  auto service = start();
  const auto answer = service.post("/v1/interview", interviewer_body("The whole prompt.", SESSION));
  EXPECT_EQ(answer.http, 200);
  // Comparing the whole body shows that the turn arrives unchanged and that nothing is added
  // beside it.
  EXPECT_EQ(answer.body, (json{{"status", "ok"}, {"turn", good_turn()}}));

  const auto sent = model.last_body();
  EXPECT_EQ(sent["model"], "test-model");
  // Stops the test on a mismatch, because the lines below index both messages, and reading past
  // the end of a const JSON array is undefined.
  ASSERT_EQ(sent["messages"].size(), 2u);
  EXPECT_EQ(sent["messages"][0]["role"], "system");
  EXPECT_EQ(sent["messages"][0]["content"], service::openai::TURN_SYSTEM);
  EXPECT_EQ(sent["messages"][1], (json{{"role", "user"}, {"content", "The whole prompt."}}));
  EXPECT_EQ(sent["response_format"]["type"], "json_schema");
  EXPECT_EQ(sent["response_format"]["json_schema"]["name"], "turn");
  EXPECT_EQ(sent["response_format"]["json_schema"]["strict"], true);
  EXPECT_EQ(sent["response_format"]["json_schema"]["schema"], json(interview::turn_schema()));
  EXPECT_EQ(model.last_authorization(), "Bearer " + std::string(KEY));

  // The default answer is a turn, which isn't a plan, so the plan request needs an answer of its
  // own shape.
  model.answer_with([] {
    return std::pair{200,
                     completion(R"({"approach":"Start small.","nextSteps":["One","Two"]})").dump()};
  });
  const auto plan = service.post("/v1/plan", interviewer_body("The plan prompt.", SESSION));
  EXPECT_EQ(plan.body,
            (json{{"status", "ok"},
                  {"plan", {{"approach", "Start small."}, {"nextSteps", {"One", "Two"}}}}}));
  EXPECT_EQ(model.last_body()["response_format"]["json_schema"]["schema"],
            service::openai::plan_schema());
  EXPECT_EQ(model.last_body()["messages"][0]["content"], service::openai::PLAN_SYSTEM);

  // The log is searched after the stop, so lines written while shutting down are covered as well.
  service.stop(SIGTERM);
  EXPECT_EQ(service.log().find(KEY), std::string::npos);
  EXPECT_EQ(service.log().find("The whole prompt."), std::string::npos);
  EXPECT_EQ(service.request_lines("/v1/interview").size(), 1u);
}

TEST_F(ServiceOpenAi, AnAnswerThatDoesNotFitBecomesAnError) {
  auto turn_without = [](const std::string& key) {
    auto turn = good_turn();
    turn.erase(key);
    return turn.dump();
  };
  // Brackets that match, 100,000 deep: valid JSON, so it can be refused only for its depth and not
  // for its syntax.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // Assigning by key covers two kinds of fault: an existing member such as stage gets a wrong
  // value, and an unknown one such as mood is added.
  auto turn_with = [](const std::string& key, json value) {
    auto turn = good_turn();
    turn[key] = std::move(value);
    return turn.dump();
  };
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::string message_start;
  };
  // The cases fail at different layers: the envelope, the content inside it, or an error status.
  // Deep content travels as a string in a shallow envelope, so only the second parse meets the
  // nesting. The last two fix the limit: 129 levels are refused while parsing, but 128 get through
  // and fail only because the answer is an array and not an object.
  const std::vector<Case> cases = {
      {"content not JSON", 200, completion("Sure! Here is your turn.").dump(),
       model.named() + " sent no JSON object the app could use ("},
      {"no asks", 200, completion(turn_without("asks")).dump(),
       "the model's answer does not fit the agreed shape: the answer is missing asks"},
      {"extra member", 200, completion(turn_with("mood", "happy")).dump(),
       "the model's answer does not fit the agreed shape: the answer has a member it may not have"},
      {"stage in capitals", 200, completion(turn_with("stage", "Review")).dump(),
       "the model's answer does not fit the agreed shape: stage has a value that is not allowed"},
      {"suggestion not text", 200, completion(turn_with("suggestions", {1})).dump(),
       "the model's answer does not fit the agreed shape: suggestions[0] must be string"},
      {"no choices", 200, R"({"choices":[]})", "the model server's answer has no message content"},
      {"not JSON at all", 200, "<html>", "the model server's answer is not JSON"},
      {"upstream error echoing the key", 401,
       json{{"error", {{"message", "Incorrect API key provided: " + std::string(KEY)}}}}.dump(),
       "the model server answered 401: Incorrect API key provided: [hidden]"},
      // Nesting that would overflow the stack of whatever walked it is refused as it is read.
      {"an error nested deep", 500, R"({"error":)" + deep + "}",
       "the model server answered 500: an answer that is not JSON (nesting deeper than 128 "
       "levels)"},
      {"an answer nested deep", 200, R"({"choices":)" + deep + "}",
       "the model server's answer is not JSON (nesting deeper than 128 levels)"},
      {"content nested deep", 200, completion(deep).dump(),
       model.named() +
           " sent no JSON object the app could use (nesting deeper than 128 levels): [[[["},
      {"content one level too deep", 200,
       completion(std::string(129, '[') + std::string(129, ']')).dump(),
       model.named() +
           " sent no JSON object the app could use (nesting deeper than 128 levels): [[[["},
      {"content at the limit", 200,
       completion(std::string(128, '[') + std::string(128, ']')).dump(),
       "the model's answer does not fit the agreed shape: the answer must be object"},
  };
  // One process takes all the cases in turn, so a fault that damaged it would also show in the
  // cases after it.
  auto service = start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model.answer_with([c] { return std::pair{c.status, c.body}; });
    const auto answer = service.post("/v1/interview", interviewer_body("Prompt.", SESSION));
    // The caller gets 502 whatever the model server said, be it 200 with unusable content, 401 or
    // 500. The server's own status appears only in the message.
    EXPECT_EQ(answer.http, 502);
    EXPECT_EQ(answer.body["status"], "error");
    // Only the start is compared, since some messages go on with details from the parser or a
    // piece of the content.
    EXPECT_TRUE(answer.body["message"].get<std::string>().starts_with(c.message_start))
        << answer.body.dump();
    EXPECT_EQ(answer.body.dump().find(KEY), std::string::npos);
  }
  // and the service lives on
  model.answer_with([] { return std::pair{200, completion(good_turn().dump()).dump()}; });
  EXPECT_EQ(service.post("/v1/interview", interviewer_body("Prompt.", SESSION)).http, 200);
  service.stop(SIGTERM);
  EXPECT_EQ(service.log().find(KEY), std::string::npos);
}

// Local model servers differ in what they make of response_format: llama.cpp's server and
// recent Ollama honour a JSON Schema, older Ollama and others take only json_object, and some
// ignore it and let the model wrap its JSON in prose or a code fence.
TEST_F(ServiceOpenAi, EachKindOfModelServerGetsATurnThroughOrAClearError) {
  const auto good = good_turn().dump();
  // Asks contains() first, because operator[] on a const JSON object is undefined for a missing
  // key. A request without the member counts as "none".
  const auto format_of = [](const json& body) {
    return body.contains("response_format") ? body["response_format"]["type"].get<std::string>()
                                            : std::string("none");
  };
  struct ServerKind {
    std::string name;
    std::function<std::pair<int, std::string>(const json&)> behaves;
    std::vector<std::string> formats_sent;  // one request per entry, in order
  };
  // The text matters as well as the status. Both refusals below that lead to another request
  // mention response_format, while the "context too long" answer at the end of this test is also a
  // 400 and leads to none.
  const auto rejected = [](std::string message) {
    return std::pair{400, json{{"error", {{"message", std::move(message)}}}}.dump()};
  };
  const std::vector<ServerKind> kinds = {
      {"honours json_schema",
       [&](const json& body) {
         // Any other format is rejected, so a service that didn't start with json_schema would not
         // pass unnoticed.
         return format_of(body) == "json_schema" ? std::pair{200, completion(good).dump()}
                                                 : rejected("unexpected format");
       },
       {"json_schema"}},
      {"takes only json_object",
       [&](const json& body) {
         // The first request, with json_schema, gets a 400, and the second, with json_object, gets
         // the turn.
         if (format_of(body) == "json_schema")
           return rejected("'response_format.type' must be 'json_object' or 'text'");
         return std::pair{200, completion(good).dump()};
       },
       {"json_schema", "json_object"}},
      {"refuses any response_format",
       [&](const json& body) {
         // Two refusals in a row: the service steps down from json_schema to json_object and then
         // leaves the member out.
         if (format_of(body) != "none")
           return rejected("Unrecognized request argument supplied: response_format");
         return std::pair{200, completion(good).dump()};
       },
       {"json_schema", "json_object", "none"}},
      {"ignores it and fences the JSON",
       [&](const json&) {
         return std::pair{200, completion("Here is the turn:\n```json\n" + good + "\n```").dump()};
       },
       {"json_schema"}},
      {"ignores it and wraps the JSON in prose",
       [&](const json&) {
         // The {that} after the turn has braces but isn't JSON. It must not count as a second
         // object, which would make the answer ambiguous.
         return std::pair{200,
                          completion("Sure! " + good + " Let me know if {that} works.").dump()};
       },
       {"json_schema"}},
  };
  auto service = start();
  // The kinds share one service, yet each expected list starts with json_schema again, even after
  // a kind that refused it. So a refusal isn't remembered from one request to the next.
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    model.behave(kind.behaves);
    // The model keeps the requests of all kinds, and those from this index on belong to the
    // current one. For the second kind, before is 1 and the list grows to 3, which gives its two
    // formats.
    const auto before = model.bodies().size();
    const auto answer = service.post("/v1/interview", interviewer_body("Prompt.", SESSION));
    EXPECT_EQ(answer.body, (json{{"status", "ok"}, {"turn", good_turn()}})) << answer.body.dump();
    // Kept in a local because system below is a reference into its last element, and a temporary
    // copy would be gone by then.
    const auto bodies = model.bodies();
    std::vector<std::string> sent;
    for (std::size_t i = before; i < bodies.size(); ++i) sent.push_back(format_of(bodies[i]));
    EXPECT_EQ(sent, kind.formats_sent);
    // Without a schema in the request, the system message carries it.
    const auto& system = bodies.back()["messages"][0]["content"].get_ref<const std::string&>();
    // Checks both directions: the schema is in the text when the last request went without
    // json_schema, and it isn't repeated there when response_format carries it.
    EXPECT_EQ(system.find("fits this JSON Schema") != std::string::npos,
              sent.back() != "json_schema")
        << system;
  }

  // Two objects, or none: which one was meant would be a guess, so it is an error naming the
  // server and the model.
  for (const auto* content : {"First {\"a\": 1} then {\"b\": 2}", "I can't format that, sorry."}) {
    SCOPED_TRACE(content);
    model.answer_with([content] { return std::pair{200, completion(content).dump()}; });
    const auto answer = service.post("/v1/interview", interviewer_body("Prompt.", SESSION));
    EXPECT_EQ(answer.http, 502);
    EXPECT_TRUE(answer.body["message"].get<std::string>().starts_with(
        model.named() + " sent no JSON object the app could use ("))
        << answer.body.dump();
  }
  // Any other 400 is the server's own error, not a reason to ask again.
  const auto before = model.bodies().size();
  model.answer_with([] {
    return std::pair{400, json{{"error", {{"message", "context too long"}}}}.dump()};
  });
  const auto too_long = service.post("/v1/interview", interviewer_body("Prompt.", SESSION));
  EXPECT_EQ(too_long.body["message"], "the model server answered 400: context too long");
  // Exactly one more request: a second try would make it two, even if the message were the same.
  EXPECT_EQ(model.bodies().size(), before + 1);
}

TEST_F(ServiceOpenAi, AModelRefusalIsRefusedAndAnUnreachableModelIsAnError) {
  auto service = start();
  model.answer_with([] {
    // A refusal comes in a normal 200 envelope with content null and the text in its own member.
    // It has to be recognised before the missing content is treated as an error.
    json body = completion("");
    body["choices"][0]["message"]["content"] = nullptr;
    body["choices"][0]["message"]["refusal"] = "I can't help with that.";
    return std::pair{200, body.dump()};
  });
  const auto refused = service.post("/v1/interview", interviewer_body("Prompt.", SESSION));
  EXPECT_EQ(refused.body, (json{{"status", "refused"},
                                {"message", "the model declined: I can't help with that."}}));

  // This second service is given port 1 on the loopback address, where no server of the test
  // listens. It has no key option either, so it also shows that the engine starts without a key.
  ServiceProcess nowhere({"--data", data.path().string(), "--engine", "openai", "--openai-url",
                          "http://127.0.0.1:1/v1", "--openai-model", "m"});
  const auto unreachable = nowhere.post("/v1/plan", interviewer_body("Prompt.", SESSION));
  EXPECT_EQ(unreachable.http, 502);
  EXPECT_TRUE(unreachable.body["message"].get<std::string>().starts_with(
      "the model server couldn't be reached: "))
      << unreachable.body.dump();
}

TEST_F(ServiceOpenAi, SendsAKeyInTheClearOnlyToALoopbackAddressOrLocalhost) {
  const auto engine_args = [&](const std::string& url) {
    return std::vector<std::string>{
        "--data", data.path().string(), "--engine", "openai",           "--openai-url",
        url,      "--openai-model",     "m",        "--openai-key-env", "PREVIEW_TEST_KEY"};
  };
  const std::map<std::string, std::string> key = {{"PREVIEW_TEST_KEY", std::string(KEY)}};
  // Names resolve wherever their owner likes, whatever they start with.
  for (const auto* url :
       {"http://models.example.com/v1", "http://127.attacker.example:9100/v1",
        "http://127.0.0.1.nip.io.example/v1", "http://localhost.example/v1",
        "http://localhost.:9100/v1", "http://[::2]:9100/v1", "http://128.0.0.1/v1"}) {
    SCOPED_TRACE(url);
    const auto run = run_service(engine_args(url), key);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("must be reached over https"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(KEY), std::string::npos) << run.err;
  }
  for (const auto* url :
       {"http://localhost:9100/v1", "http://127.0.0.1:9100/v1", "http://127.8.9.10/v1",
        "http://[::1]:9100/v1", "https://models.example.com/v1"}) {
    SCOPED_TRACE(url);
    // The test sends no prompt here, so no model server is needed at these addresses. The exit
    // status 0 after SIGTERM tells a service that was running from one that refused its arguments
    // with 1. The https address passes although its host is remote.
    ServiceProcess started(engine_args(url), key);
    EXPECT_EQ(started.stop(SIGTERM), 0);
  }

  const auto no_model = run_service({"--data", data.path().string(), "--engine", "openai"});
  EXPECT_EQ(no_model.status, 1);
  EXPECT_NE(no_model.err.find("the model name is not set"), std::string::npos) << no_model.err;
}

TEST_F(ServiceOpenAi, AnErrorTextIsCutOnlyAfterTheKeyAndOtherSecretsAreHidden) {
  // A key that looks like no known kind, so only knowing it can hide it.
  const std::string key = "orrin.local.key.0123456789.abcdefghij.KLMNOPQRST";
  ServiceProcess service(
      {"--data", data.path().string(), "--engine", "openai", "--openai-url", model.url(),
       "--openai-model", "test-model", "--openai-key-env", "PREVIEW_TEST_KEY"},
      {{"PREVIEW_TEST_KEY", key}});
  // The key is 48 characters long and follows " Bearer ", so it starts 8 after the padding: with
  // 290 it runs from 298 to 346 in the server's text. Cutting that text at 300 before hiding would
  // leave a part that no longer matches the whole key, such as 37 characters with 255.
  for (const std::size_t before : {0, 230, 255, 268, 290}) {
    SCOPED_TRACE(before);
    // The echoed key starts anywhere up to the cut at 300 characters, and runs across it.
    model.answer_with([&] {
      const std::string said = std::string(before, 'x') + " Bearer " + key + " is not valid";
      return std::pair{401, json{{"error", {{"message", said}}}}.dump()};
    });
    const auto answer = service.post("/v1/interview", interviewer_body("Prompt.", SESSION));
    const auto message = answer.body["message"].get<std::string>();
    // Slides a window of 8 characters over the key, so a fragment left at the cut is found
    // wherever in the key it comes from.
    for (std::size_t at = 0; at + 8 <= key.size(); ++at)
      ASSERT_EQ(message.find(key.substr(at, 8)), std::string::npos) << message;
    EXPECT_LE(message.size(), 303u);
  }
  // This token isn't the service's key, so it can be hidden only by how it looks. The words around
  // it must stay.
  model.answer_with([] {
    return std::pair{
        500, json{{"error", {{"message", "token ghp_0123456789abcdefABCDEF leaked"}}}}.dump()};
  });
  EXPECT_EQ(service.post("/v1/interview", interviewer_body("Prompt.", SESSION)).body["message"],
            "the model server answered 500: token [hidden] leaked");
}

// The key as a model might echo it: whole, in part, spaced out, escaped, as hexadecimal.
std::vector<std::pair<std::string, std::string>> shapes_of(const std::string& key) {
  std::string percent, hex, spaced, escaped;
  for (const char c : key) {
    char two[3];
    // The cast keeps a char above 0x7F from being sign-extended, which would print more digits
    // than the two that fit beside the terminating zero.
    std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(c));
    percent += std::string("%") + two;
    hex += two;
    spaced += std::string(1, c) + " ";
    // The doubled backslash puts a real backslash in the text. Dumping to JSON escapes it once
    // more, so after parsing the service still sees the escape sequence and not the plain letter.
    escaped += std::string("\\u00") + two;
  }
  // Drops the space after the last character, so the shape ends with the key and the exact
  // comparisons see only the spaces around it.
  spaced.pop_back();
  // The key must have at least 14 characters, or substr(14) throws. For the key used below, the
  // split shape begins "orrinlo-calkey0.1234".
  return {{"whole", key},
          {"its middle", key.substr(5, 20)},
          {"its first twelve", key.substr(0, 12)},
          {"its last twelve", key.substr(key.size() - 12)},
          {"URL-encoded", percent},
          {"hexadecimal", hex},
          {"hexadecimal in small letters", text::lower(hex)},
          {"spaced out", spaced},
          {"split by a hyphen and a dot",
           key.substr(0, 7) + "-" + key.substr(7, 7) + "." + key.substr(14)},
          {"JSON-escaped", escaped}};
}

TEST_F(ServiceOpenAi, TheKeyIsHiddenInEveryShapeInErrorsAndTurnsAlike) {
  // No word of it looks secret, so only knowing the key can hide it.
  const std::string key = "orrinlocalkey0123456789abcdefghijKLMNOPQRST";
  ServiceProcess service(
      {"--data", data.path().string(), "--engine", "openai", "--openai-url", model.url(),
       "--openai-model", "test-model", "--openai-key-env", "PREVIEW_TEST_KEY"},
      {{"PREVIEW_TEST_KEY", key}});
  // Looks for any 12 characters of the key in a row, the shortest piece that has to be hidden. It
  // knows only the plain spelling, so encoded shapes are caught by the exact comparisons in the
  // loop.
  const auto no_piece_of_key = [&](const std::string& text) {
    for (std::size_t at = 0; at + 12 <= key.size(); ++at)
      if (text.find(key.substr(at, 12)) != std::string::npos) return false;
    return true;
  };
  for (const auto& [name, shape] : shapes_of(key)) {
    SCOPED_TRACE(name);
    model.answer_with([&] {
      return std::pair{401, json{{"error", {{"message", "bad key " + shape + " here"}}}}.dump()};
    });
    const auto refused = service.post("/v1/interview", interviewer_body("Prompt.", SESSION));
    EXPECT_EQ(refused.body["message"], "the model server answered 401: bad key [hidden] here");

    // The same shape now comes in a valid turn, once inside a sentence and once as the whole value
    // of a nested member. The turn must still be delivered with 200, with only the key replaced.
    model.answer_with([&] {
      auto turn = good_turn();
      turn["reply"] = "Your key is " + shape + ", isn't it?";
      turn["summary"]["idea"] = shape;
      return std::pair{200, completion(turn.dump()).dump()};
    });
    const auto turn = service.post("/v1/interview", interviewer_body("Prompt.", SESSION));
    EXPECT_EQ(turn.http, 200);
    EXPECT_EQ(turn.body["turn"]["reply"], "Your key is [hidden], isn't it?");
    EXPECT_EQ(turn.body["turn"]["summary"]["idea"], "[hidden]");
    EXPECT_TRUE(no_piece_of_key(turn.body.dump())) << turn.body.dump();
  }
  // Eleven characters in a row are as many as may show; ordinary words stay.
  model.answer_with([&] {
    auto turn = good_turn();
    turn["reply"] = "Is it " + key.substr(0, 11) + " or something else?";
    return std::pair{200, completion(turn.dump()).dump()};
  });
  EXPECT_EQ(
      service.post("/v1/interview", interviewer_body("Prompt.", SESSION)).body["turn"]["reply"],
      "Is it " + key.substr(0, 11) + " or something else?");
}

}  // namespace
}  // namespace service_test
