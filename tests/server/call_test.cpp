#include <atomic>

#include <gtest/gtest.h>

#include "preview/server/server.hpp"
#include "runtime/runtime.hpp"
#include "support/http_server.hpp"
#include "support/stand_in.hpp"

namespace {

using namespace std::chrono_literals;
using namespace preview;
using namespace preview::server;
using nlohmann::json;
using test_support::CannedReply;

const json BODY = {{"macId", "0123456789abcdef0123456789abcdef"}, {"note", "caf\u00e9 \"x\""}};

struct ServerCall : ::testing::Test {
  runtime::Runtime rt{4};
  test_support::TestServer service;

  Server server_at(const std::string& base, std::string curl = std::string(CURL)) {
    auto made = Server::make(base, std::move(curl));
    EXPECT_TRUE(made.has_value());
    return std::move(*made);
  }
  Result<Reply> call(Server& server, std::string path = "/v1/interview",
                     std::chrono::seconds limit = 10s, json body = BODY) {
    return runtime::block_on(rt, server.call(std::move(path), std::move(body), limit));
  }
};

TEST_F(ServerCall, PostsTheCompactBodyAndReadsStatusAndJsonWhateverTheStatus) {
  Server server = server_at(service.base() + "/");
  service.reply({200, R"({"status":"ok","turn":{"reply":"hi"}})"});
  service.reply({500, "{\n  \"status\": \"error\",\n  \"message\": \"two\\nlines\"\n}\n"});
  service.reply({302, R"({"moved":true})"});

  auto ok = call(server);
  ASSERT_TRUE(ok.has_value()) << ok.error().details();
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body["turn"]["reply"], "hi");
  EXPECT_EQ(server.last_call()->path, "/v1/interview");
  EXPECT_EQ(server.last_call()->status, 200);

  auto error = call(server, "/v1/plan");
  ASSERT_TRUE(error.has_value()) << error.error().details();
  EXPECT_EQ(error->status, 500);
  EXPECT_EQ(error->body["message"], "two\nlines");
  EXPECT_EQ(server.last_call(), (LastCall{"/v1/plan", server.last_call()->ms, 500}));

  // Redirects are not followed: their own body is the answer.
  auto moved = call(server, "/v1/feedback");
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->status, 302);

  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/v1/interview");
  EXPECT_EQ(seen[1].path, "/v1/plan");
  EXPECT_EQ(seen[0].content_type, "application/json");
  EXPECT_EQ(seen[0].body,
            "{\"macId\":\"0123456789abcdef0123456789abcdef\",\"note\":\"caf\u00e9 \\\"x\\\"\"}");
}

TEST_F(ServerCall, TransportFailuresGiveTheirProblemsAndLastCall) {
  Server server = server_at(service.base());
  struct Case {
    CannedReply reply;
    std::string details_start;
  };
  const Case cases[] = {
      {{502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"},
       "the server answered 502 with something that isn't JSON ("},
      {{204, "", "application/json"}, "the server answered 204 with something that isn't JSON ("},
      {{200, "not json, token sk-abcdefghijklmnop1234", "text/plain"},
       "the server answered 200 with something that isn't JSON ("},
  };
  for (const auto& c : cases) {
    service.reply(c.reply);
    auto got = call(server, "/v1/errors");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), ProblemKind::unexpected);
    EXPECT_EQ(got.error().message(), GENERAL_MESSAGE);
    EXPECT_TRUE(got.error().details().starts_with(c.details_start)) << got.error().details();
    EXPECT_EQ(got.error().details().find("sk-abcdefghijklmnop1234"), std::string::npos);
    ASSERT_TRUE(server.last_call().has_value());
    EXPECT_EQ(server.last_call()->path, "/v1/errors");
    EXPECT_EQ(server.last_call()->status, std::nullopt);
  }
}

TEST_F(ServerCall, ClosedPortIsUnreachable) {
  Server server = server_at("http://127.0.0.1:" + std::to_string(test_support::closed_port()));
  auto got = call(server);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind(), ProblemKind::unexpected);
  EXPECT_EQ(got.error().message(), OFFLINE_MESSAGE);
  EXPECT_TRUE(got.error().details().starts_with(server.base() + ": curl: (7)"))
      << got.error().details();
  EXPECT_EQ(server.last_call()->path, "/v1/interview");
  EXPECT_EQ(server.last_call()->status, std::nullopt);
}

TEST_F(ServerCall, UnknownHostIsUnreachable) {
  Server server = server_at("https://nonexistent.invalid");
  auto got = call(server);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), OFFLINE_MESSAGE);
  EXPECT_EQ(got.error().details(),
            "https://nonexistent.invalid: curl: (6) Could not resolve host: nonexistent.invalid");
}

TEST_F(ServerCall, ServerThatNeverAnswersIsTooSlow) {
  Server server = server_at(service.base());
  CannedReply hang;
  hang.hang = true;
  service.reply(hang);
  auto started = std::chrono::steady_clock::now();
  auto got = call(server, "/v1/feedback", 1s);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), too_slow(1s));
  EXPECT_EQ(got.error().details(), "");
  EXPECT_LT(took, 5s);
  EXPECT_EQ(server.last_call()->path, "/v1/feedback");
  EXPECT_EQ(server.last_call()->status, std::nullopt);
  EXPECT_GE(server.last_call()->ms, 1000u);
}

TEST_F(ServerCall, AnAnswerPastSixteenMebibytesIsNotReadAndCurlIsStopped) {
  Server server = server_at(service.base());
  std::string huge = "{\"status\":\"ok\",\"pad\":\"";
  huge.append(ANSWER_LIMIT, 'x');
  huge += "\"}";
  service.reply({200, std::move(huge)});
  auto got = call(server);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(),
            Problem::unexpected("reading the answer to " + service.base() +
                                "/v1/interview: longer than 16 MiB, so curl was stopped"));
  EXPECT_EQ(server.last_call()->path, "/v1/interview");
  EXPECT_EQ(server.last_call()->status, std::nullopt);
  // The service is still there for the next call.
  auto next = call(server);
  ASSERT_TRUE(next.has_value()) << next.error().details();
  EXPECT_EQ(next->status, 200);
}

// The limit counts the body alone: one of exactly 16 MiB is read, one byte more is not.
TEST_F(ServerCall, TheSixteenMebibyteLimitCountsTheBodyAlone) {
  Server server = server_at(service.base());
  const std::string open = "{\"status\":\"ok\",\"turn\":\"";
  const std::string close = "\"}";
  for (const std::size_t bytes : {ANSWER_LIMIT, ANSWER_LIMIT + 1}) {
    SCOPED_TRACE(bytes);
    std::string body = open + std::string(bytes - open.size() - close.size(), 'x') + close;
    ASSERT_EQ(body.size(), bytes);
    service.reply({200, std::move(body)});
    auto got = call(server);
    if (bytes == ANSWER_LIMIT) {
      ASSERT_TRUE(got.has_value()) << got.error().details();
      EXPECT_EQ(got->status, 200);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(),
                Problem::unexpected("reading the answer to " + service.base() +
                                    "/v1/interview: longer than 16 MiB, so curl was stopped"));
    }
  }
}

TEST_F(ServerCall, OtherCurlExitNamesTheCodeTheUrlAndCurlsWords) {
  // TLS spoken to a plain-HTTP server: curl gives up with its own code.
  std::string base = "https://127.0.0.1:" + std::to_string(service.port());
  Server server = server_at(base);
  auto got = call(server, "/v1/plan");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), GENERAL_MESSAGE);
  EXPECT_TRUE(got.error().details().starts_with("curl ended with Some(35) for " + base +
                                                "/v1/plan: curl: (35) "))
      << got.error().details();
  EXPECT_EQ(server.last_call()->status, std::nullopt);
}

TEST_F(ServerCall, StartFailureLeavesLastCallAlone) {
  Server server = server_at(service.base(), "/nonexistent/curl");
  auto got = call(server);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(),
            Problem::unexpected("starting /nonexistent/curl: No such file or directory"));
  EXPECT_EQ(server.last_call(), std::nullopt);
}

// Stand-ins for curl, for what real curl cannot be made to do here.
struct ServerStandInCurl : ServerCall {
  test_support::TempDir dir;
  Server with(std::string_view script) {
    return server_at(service.base(), test_support::write_program(dir.path(), "curl", script));
  }
};

TEST_F(ServerStandInCurl, CurlGetsExactlyItsArgumentsAndTheBodyOnStandardInput) {
  std::string record =
      "printf '%s\\n' \"$@\" > " + test_support::shell_quote((dir / "args").string()) + "\ncat > " +
      test_support::shell_quote((dir / "input").string()) + "\nprintf '{\"status\":\"ok\"}\\n200'";
  Server server = with(record);
  auto got = call(server, "/v1/interview", 120s);
  ASSERT_TRUE(got.has_value()) << got.error().details();
  EXPECT_EQ(test_support::read_file(dir / "args"),
            "-q\n--silent\n--show-error\n--proto\n=http,https\n--max-time\n120\n--header\n"
            "Content-Type: application/json\n--data-binary\n@-\n--write-out\n\n%{http_code}\n" +
                service.base() + "/v1/interview\n");
  EXPECT_EQ(test_support::read_file(dir / "input"), BODY.dump());
  EXPECT_EQ(curl_arguments("u", 60s).size(), 14u);
  EXPECT_EQ(curl_arguments("u", 60s)[12], "\n%{http_code}");
}

TEST_F(ServerStandInCurl, OddOutputsAndEndings) {
  struct Case {
    std::string script;
    std::string message;
    std::string details;
  };
  const std::string general(GENERAL_MESSAGE);
  const Case cases[] = {
      {"cat >/dev/null; printf '{}\\nabc'", general, "curl's status line wasn't a number: abc"},
      {"cat >/dev/null; printf '{}'", general, "curl's output had no status line: {}"},
      {"cat >/dev/null; echo '  curl: (3) URL rejected  ' >&2; exit 3", general,
       "curl ended with Some(3) for " + service.base() + "/v1/interview: curl: (3) URL rejected"},
      {"cat >/dev/null; kill -9 $$", general,
       "curl ended with None for " + service.base() + "/v1/interview: "},
      {"cat >/dev/null; echo 'curl: (28) Operation timed out' >&2; exit 28",
       std::string(too_slow(60s).message()), ""},
      {"exec 0<&-; exit 0", general, "sending the request to curl: Broken pipe"},
      {"cat >/dev/null; printf '\\377\\376 broken\\n200'", general,
       "the server answered 200 with something that isn't JSON ("},
  };
  for (const auto& c : cases) {
    Server server = with(c.script);
    json big = {{"text", std::string(1 << 20, 'x')}};
    auto got = call(server, "/v1/interview", 60s, big);
    ASSERT_FALSE(got.has_value()) << c.script;
    EXPECT_EQ(got.error().message(), c.message) << c.script;
    if (c.details.ends_with("(")) {
      EXPECT_TRUE(got.error().details().starts_with(c.details)) << got.error().details();
      // Invalid bytes are replaced before anything reads them.
      EXPECT_NE(got.error().details().find("\uFFFD\uFFFD broken"), std::string::npos);
    } else {
      EXPECT_EQ(got.error().details(), c.details) << c.script;
    }
  }
}

TEST_F(ServerCall, ConcurrentCallsEachGetTheirOwnAnswer) {
  Server server = server_at(service.base());
  constexpr int calls = 16;
  std::atomic<int> done = 0, good = 0;
  for (int i = 0; i < calls; ++i) {
    runtime::spawn(rt, server.call("/v1/feedback", BODY, 10s), [&](Result<Reply> reply) {
      if (reply && reply->status == 200 && reply->body == json{{"status", "ok"}}) ++good;
      ++done;
    });
  }
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (done < calls && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(good.load(), calls);
  EXPECT_EQ(service.requests().size(), static_cast<std::size_t>(calls));
  EXPECT_EQ(server.last_call()->path, "/v1/feedback");
  EXPECT_EQ(server.last_call()->status, 200);
}

}  // namespace
