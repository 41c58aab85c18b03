#include "preview/problem/problem.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "text/text.hpp"
#include "try/try.hpp"

namespace {

using preview::Problem;
using preview::ProblemKind;
using preview::Result;

TEST(Problem, KindStringsAsThePageReadsThem) {
  const std::pair<ProblemKind, std::string_view> cases[] = {
      {ProblemKind::unexpected, "unexpected"}, {ProblemKind::tool_said, "toolSaid"},
      {ProblemKind::too_slow, "tooSlow"},      {ProblemKind::full, "full"},
      {ProblemKind::settings, "settings"},     {ProblemKind::export_, "export"},
  };
  for (const auto& [kind, name] : cases) {
    EXPECT_EQ(preview::PROBLEM_KINDS.name(kind), name);
    EXPECT_EQ(preview::PROBLEM_KINDS.from(name), kind);
    EXPECT_EQ(Problem(kind, "A message.", "").to_json()["kind"], name);
  }
}

TEST(Problem, MessagesAreWholeAndTheGeneralOneIs155Characters) {
  EXPECT_EQ(text::length(preview::GENERAL_MESSAGE), 155u);
  // The en dash is one character, not a hyphen.
  EXPECT_NE(preview::FULL_MESSAGE.find("\u2013"), std::string_view::npos);
  const auto problem = Problem::unexpected("reading the answer: bad json");
  EXPECT_EQ(problem.kind(), ProblemKind::unexpected);
  EXPECT_EQ(problem.message(), preview::GENERAL_MESSAGE);
  EXPECT_EQ(problem.details(), "reading the answer: bad json");
}

TEST(Problem, DeliveredAsExactlyKindMessageDetails) {
  const Problem slow(ProblemKind::too_slow,
                     "My server didn't answer within 120 seconds, so I stopped waiting. Try "
                     "again in a moment.",
                     "");
  EXPECT_EQ(slow.to_text(),
            R"({"kind":"tooSlow","message":"My server didn't answer within 120 seconds, so I )"
            R"(stopped waiting. Try again in a moment.","details":""})");

  const Problem full(ProblemKind::full, preview::FULL_MESSAGE, "");
  const auto json = full.to_json();
  ASSERT_EQ(json.size(), 3u);
  auto member = json.begin();
  EXPECT_EQ(member.key(), "kind");
  EXPECT_EQ((++member).key(), "message");
  EXPECT_EQ((++member).key(), "details");
  EXPECT_TRUE(json["details"].is_string());
  EXPECT_EQ(json["details"], "");
  // Non-ASCII text survives the round trip through the written form.
  const auto back = nlohmann::ordered_json::parse(full.to_text());
  EXPECT_EQ(back, json);
  EXPECT_EQ(back["message"], preview::FULL_MESSAGE);
}

TEST(Problem, RedactsBothTextsWhenMade) {
  const Problem problem(ProblemKind::tool_said, "I saw sk-abcdefghijklmnop there.",
                        R"(reading the answer: {"key":"ghp_abcdefghijklmnop"})");
  EXPECT_EQ(problem.message(), "I saw [hidden] there.");
  EXPECT_EQ(problem.details(), R"(reading the answer: {"key":"[hidden]"})");
  EXPECT_EQ(Problem::unexpected("curl said AKIAIOSFODNN7EXAMPLE").details(), "curl said [hidden]");
  EXPECT_EQ(problem.to_json()["details"], R"(reading the answer: {"key":"[hidden]"})");
}

TEST(Problem, CopiesKeepTheStoredTextsAsTheyAre) {
  const auto original = Problem(ProblemKind::unexpected, preview::OFFLINE_MESSAGE,
                                "curl ended with 7 for /v1/interview: xoxb-123456789012 refused");
  ASSERT_EQ(original.details(), "curl ended with 7 for /v1/interview: [hidden] refused");
  const Problem copy = original;
  EXPECT_EQ(copy, original);
  EXPECT_EQ(copy.message(), preview::OFFLINE_MESSAGE);
  EXPECT_EQ(copy.details(), original.details());
  Problem from = copy;
  const Problem moved = std::move(from);
  EXPECT_EQ(moved.to_text(), original.to_text());
}

TEST(Problem, InvalidUtf8BecomesReplacementCharacterSoItCanBeWritten) {
  const Problem problem(ProblemKind::unexpected, preview::GENERAL_MESSAGE,
                        "reading curl's output: caf\xC3\xA9 \xFF\xC3");
  EXPECT_EQ(problem.details(), "reading curl's output: café \uFFFD\uFFFD");
  const auto back = nlohmann::json::parse(problem.to_text());
  ASSERT_TRUE(back.is_object());
  EXPECT_EQ(back["details"], "reading curl's output: café \uFFFD\uFFFD");
}

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return preview::fail(Problem::unexpected("not a digit"));
  return c - '0';
}

Result<void> check_even(int n) {
  if (n % 2 != 0) return preview::fail(Problem::unexpected("odd"));
  return {};
}

Result<int> doubled_even_digit(char c) {
  const int n = TRY(parse_digit(c));
  TRY(check_even(n));
  return n * 2;
}

TEST(Problem, TryPassesTheFirstFailureUpAndOtherwiseTheValue) {
  EXPECT_EQ(doubled_even_digit('4'), 8);
  const auto not_digit = doubled_even_digit('x');
  ASSERT_FALSE(not_digit);
  EXPECT_EQ(not_digit.error().details(), "not a digit");
  const auto odd = doubled_even_digit('3');
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().details(), "odd");
}

}  // namespace
