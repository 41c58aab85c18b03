#include <gtest/gtest.h>

#include "preview/server/interviewer.hpp"
#include "preview/server/server.hpp"

namespace {

using namespace preview;
using namespace preview::server;
using nlohmann::json;

TEST(ServerMake, TrailingSlashesGoAndOnlyHttpsOrLoopbackWithAPortIsAllowed) {
  struct Case {
    std::string base;
    std::string kept;  // empty: refused
  };
  const Case cases[] = {
      {"https://api.orrinapp.com", "https://api.orrinapp.com"},
      {"https://api.orrinapp.com///", "https://api.orrinapp.com"},
      {"http://127.0.0.1:8787/", "http://127.0.0.1:8787"},
      {"http://localhost:8787", "http://localhost:8787"},
      {"http://[::1]:8787//", "http://[::1]:8787"},
      {"http://localhost", ""},
      {"http://localhost/", ""},
      {"http://example.com:8787", ""},
      {"HTTPS://api.orrinapp.com", ""},
      {"ftp://127.0.0.1:21", ""},
      {"", ""},
      // The host an address names, not the text it starts with.
      {"http://127.0.0.1:1@127.0.0.2:8787", ""},
      {"http://localhost:80@example.com:8787", ""},
      {"http://[::1]:8787@10.0.0.1:8787", ""},
      {"http://127.0.0.1:8787@127.0.0.1:8787", ""},
      {"http://127.0.0.1:", ""},
      {"http://127.0.0.1:notaport", ""},
      {"http://127.0.0.1:65536", ""},
      {"http://127.0.0.1:8787\\@example.com", ""},
      {"https://api.orrinapp.com:notaport", ""},
      {"https://api.orrinapp.com:65536", ""},
      {"https://:443", ""},
      {"https://exa mple.com", ""},
      {"http://127.0.0.1:8787/v1?x=1", "http://127.0.0.1:8787/v1?x=1"},
  };
  for (const auto& c : cases) {
    auto made = Server::make(c.base);
    if (c.kept.empty()) {
      ASSERT_FALSE(made.has_value()) << c.base;
      std::string shown = c.base;
      while (shown.ends_with('/')) shown.pop_back();
      EXPECT_EQ(
          made.error(),
          Problem(ProblemKind::unexpected, GENERAL_MESSAGE,
                  "the preview's server address must start with https:// (or be this computer "
                  "for testing): " +
                      shown))
          << c.base;
    } else {
      ASSERT_TRUE(made.has_value()) << c.base;
      EXPECT_EQ(made->base(), c.kept);
    }
  }
}

TEST(ServerReadReply, SplitsAtTheLastNewlineAndReadsTheStatus) {
  struct Case {
    std::string output;
    std::uint16_t status;
    json body;
  };
  const Case cases[] = {
      {"{\"status\":\"ok\"}\n200", 200, {{"status", "ok"}}},
      {"{\"status\":\"ok\"}\n 200 ", 200, {{"status", "ok"}}},
      {"{\"status\":\"ok\"}\n+200", 200, {{"status", "ok"}}},
      {"{\"status\":\"ok\"}\n65535", 65535, {{"status", "ok"}}},
      {"{\n  \"a\": 1,\n  \"b\": [\n    2\n  ]\n}\n200", 200, {{"a", 1}, {"b", {2}}}},
      {"  [1, 2]  \n500", 500, {1, 2}},
      {"\"just text\"\n302", 302, "just text"},
  };
  for (const auto& c : cases) {
    auto reply = read_reply(c.output);
    ASSERT_TRUE(reply.has_value()) << c.output << ": " << reply.error().details();
    EXPECT_EQ(reply->status, c.status) << c.output;
    EXPECT_EQ(reply->body, c.body) << c.output;
  }
}

TEST(ServerReadReply, EachMalformedOutputHasItsOwnDetails) {
  struct Case {
    std::string output;
    std::string details_start;
  };
  const Case cases[] = {
      {"{\"status\":\"ok\"}", "curl's output had no status line: {\"status\":\"ok\"}"},
      {"", "curl's output had no status line: "},
      {"{}\nabc", "curl's status line wasn't a number: abc"},
      {"{}\n-1", "curl's status line wasn't a number: -1"},
      {"{}\n-0", "curl's status line wasn't a number: -0"},
      {"{}\n70000", "curl's status line wasn't a number: 70000"},
      {"{}\n65536", "curl's status line wasn't a number: 65536"},
      {"{}\n+", "curl's status line wasn't a number: +"},
      {"{}\n++200", "curl's status line wasn't a number: ++200"},
      {"{}\n", "curl's status line wasn't a number: "},
      {"{}\n 2 0 ", "curl's status line wasn't a number:  2 0 "},
      {"<html><body>Bad Gateway</body></html>\n502",
       "the server answered 502 with something that isn't JSON ("},
      {"\n204", "the server answered 204 with something that isn't JSON ("},
      {"{} {}\n200", "the server answered 200 with something that isn't JSON ("},
      {std::string("{}\0{}\n200", 9), "the server answered 200 with something that isn't JSON ("},
      {"\xEF\xBB\xBF{\"status\":\"ok\"}\n200",
       "the server answered 200 with something that isn't JSON (a byte-order mark before the "
       "value)"},
  };
  for (const auto& c : cases) {
    auto reply = read_reply(c.output);
    ASSERT_FALSE(reply.has_value()) << c.output;
    EXPECT_EQ(reply.error().kind(), ProblemKind::unexpected);
    EXPECT_EQ(reply.error().message(), GENERAL_MESSAGE);
    EXPECT_TRUE(reply.error().details().starts_with(c.details_start))
        << c.output << " gave: " << reply.error().details();
  }
  // The whole body follows the reader's error text.
  auto html = read_reply("<html>Bad Gateway</html>\n502");
  ASSERT_FALSE(html.has_value());
  EXPECT_TRUE(html.error().details().ends_with("): <html>Bad Gateway</html>"));
}

TEST(ServerReadReply, NestingIsLimitedTo128Levels) {
  auto nested = [](int levels) {
    return std::string(levels, '[') + std::string(levels, ']') + "\n200";
  };
  EXPECT_TRUE(read_reply(nested(128)).has_value());
  auto deep = read_reply(nested(129));
  ASSERT_FALSE(deep.has_value());
  EXPECT_TRUE(deep.error().details().starts_with(
      "the server answered 200 with something that isn't JSON (nesting deeper than 128 levels)"));
}

TEST(ServerReadReply, SecretsInANonJsonBodyAreHidden) {
  auto reply = read_reply("upstream said key=sk-abcdefghijklmnop1234 was bad\n502");
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().details().find("sk-abcdefghijklmnop1234"), std::string::npos);
  EXPECT_NE(reply.error().details().find("[hidden]"), std::string::npos);
}

TEST(ServerTooSlow, NamesTheLimitInWholeSecondsWithEmptyDetails) {
  EXPECT_EQ(too_slow(std::chrono::seconds(60)),
            Problem(ProblemKind::too_slow,
                    "My server didn't answer within 60 seconds, so I stopped waiting. Try again "
                    "in a moment.",
                    ""));
  EXPECT_EQ(too_slow(std::chrono::seconds(120)).message(),
            "My server didn't answer within 120 seconds, so I stopped waiting. Try again in a "
            "moment.");
}

TEST(ServerInterviewer, RequestBodyIsCompactWithMembersInByteOrder) {
  auto server = Server::make("http://127.0.0.1:8787");
  ASSERT_TRUE(server.has_value());
  Interviewer interviewer(*server, "0123456789abcdef0123456789abcdef",
                          "fedcba9876543210fedcba9876543210");
  json body = interviewer.request("Hello \"Orrin\"\nline two\t\u00e9\x01");
  EXPECT_EQ(body.dump(),
            "{\"macId\":\"0123456789abcdef0123456789abcdef\",\"messages\":[{\"content\":\"Hello "
            "\\\"Orrin\\\"\\nline two\\t\u00e9\\u0001\",\"role\":\"user\"}],\"sessionId\":"
            "\"fedcba9876543210fedcba9876543210\"}");
  EXPECT_EQ(body.size(), 3u);
  EXPECT_EQ(body["messages"].size(), 1u);
  EXPECT_EQ(body["messages"][0].size(), 2u);
}

TEST(ServerReadAnswer, JudgesTheStatusMemberAlone) {
  struct Case {
    std::uint16_t status;
    json answer;
    std::optional<json> payload;  // the result when it passes
    ProblemKind kind = ProblemKind::unexpected;
    std::string message = {};
    std::string details = {};
  };
  const std::string general(GENERAL_MESSAGE);
  const std::string full(FULL_MESSAGE);
  const std::string said(TOOL_SAID_MESSAGE);
  const Case cases[] = {
      {200, {{"status", "ok"}, {"turn", {{"reply", "hi"}}}}, json{{"reply", "hi"}}},
      {500, {{"status", "ok"}, {"turn", 3}}, json(3)},
      {200, {{"status", "ok"}, {"turn", nullptr}}, json(nullptr)},
      {200,
       {{"status", "ok"}, {"plan", 1}},
       std::nullopt,
       ProblemKind::unexpected,
       general,
       "the server's answer had no turn: {\"plan\":1,\"status\":\"ok\"}"},
      {200,
       {{"status", "full"}, {"reason", "busy today"}},
       std::nullopt,
       ProblemKind::full,
       full,
       "busy today"},
      {200, {{"status", "full"}}, std::nullopt, ProblemKind::full, full, ""},
      {200, {{"status", "full"}, {"reason", 5}}, std::nullopt, ProblemKind::full, full, ""},
      {200,
       {{"status", "error"}, {"message", "model down"}},
       std::nullopt,
       ProblemKind::unexpected,
       general,
       "the server answered 200: model down"},
      {503,
       {{"status", "error"}},
       std::nullopt,
       ProblemKind::unexpected,
       general,
       "the server answered 503: "},
      {200,
       {{"status", "refused"}, {"message", "not allowed"}},
       std::nullopt,
       ProblemKind::tool_said,
       said,
       "not allowed"},
      {200, {{"status", "refused"}}, std::nullopt, ProblemKind::tool_said, said, ""},
      {200,
       {{"status", "OK"}, {"turn", 1}},
       std::nullopt,
       ProblemKind::unexpected,
       general,
       "the server answered 200 with: {\"status\":\"OK\",\"turn\":1}"},
      {200,
       {{"status", " ok"}},
       std::nullopt,
       ProblemKind::unexpected,
       general,
       "the server answered 200 with: {\"status\":\" ok\"}"},
      {201,
       {{"status", 1}},
       std::nullopt,
       ProblemKind::unexpected,
       general,
       "the server answered 201 with: {\"status\":1}"},
      {200, json::array({1, 2}), std::nullopt, ProblemKind::unexpected, general,
       "the server answered 200 with: [1,2]"},
      {200, json("ok"), std::nullopt, ProblemKind::unexpected, general,
       "the server answered 200 with: \"ok\""},
      {200, json(nullptr), std::nullopt, ProblemKind::unexpected, general,
       "the server answered 200 with: null"},
      {200, json::object(), std::nullopt, ProblemKind::unexpected, general,
       "the server answered 200 with: {}"},
      // Too large for the service: said plainly, as trying again cannot help.
      {413,
       {{"status", "error"}, {"message", "content is longer than 8000000 characters"}},
       std::nullopt,
       ProblemKind::unexpected,
       "This interview has grown longer than my server takes in one go, so trying again won't "
       "help. Start a new interview to carry on.",
       "the server answered 413: content is longer than 8000000 characters"},
  };
  for (const auto& c : cases) {
    auto got = read_answer(c.status, c.answer, "turn");
    if (c.payload) {
      ASSERT_TRUE(got.has_value()) << c.answer.dump() << ": " << got.error().details();
      EXPECT_EQ(*got, *c.payload);
    } else {
      ASSERT_FALSE(got.has_value()) << c.answer.dump();
      EXPECT_EQ(got.error(), Problem(c.kind, c.message, c.details)) << c.answer.dump();
    }
  }
}

}  // namespace
