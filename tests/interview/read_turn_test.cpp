/*
 * Checks read_turn, which takes the current stage and a parsed answer and gives back either a turn
 * with its stage settled or a problem. A problem shows the same general message whatever went
 * wrong; the cause and the answer itself go into the details. The answer() helper builds nearly
 * all the input, and tests that need another shape edit its result.
 */
#include <gtest/gtest.h>

#include "interview/interview.hpp"

namespace interview {
namespace {

using nlohmann::json;
using preview::GENERAL_MESSAGE;
using preview::ProblemKind;

// All six topics are filled, so with no suggestion waiting this summary is ready.
constexpr const char* READY =
    R"({"title":"T","idea":"i","audience":"a","why":"w","feel":"f","platform":"p","done":"d"})";
// Leaves out why, which the reader accepts as empty. The answer is therefore still well formed and
// only its readiness changes.
constexpr const char* NOT_READY =
    R"({"title":"T","idea":"i","audience":"a","feel":"f","platform":"p","done":"d"})";

// The stage goes in unchecked, so a wrong one such as "Review" can be tried. The rest is pasted in
// just before the closing brace and must begin with a comma.
json answer(const std::string& stage, const char* summary = READY, const char* rest = "") {
  return json::parse(R"({"reply":"Noted.","summary":)" + std::string(summary) +
                     R"(,"suggestions":[],"stage":")" + stage + "\"" + rest + "}");
}

TEST(ReadTurn, ReadsAndSettlesTheStage) {
  using enum Stage;
  struct Case {
    const char* name;
    json value;
    Stage current;
    Stage settled;
  };
  // A summary that isn't ready always settles to interviewing, even from review. A ready one
  // reaches complete only from review or complete: straight from interviewing it stops at review
  // first. Topics asked play no part, as read_turn is given only the stage and the answer.
  const std::vector<Case> cases = {
      {"interviewing stays", answer("interviewing"), review, interviewing},
      {"review when ready", answer("review"), interviewing, review},
      {"review when not ready", answer("review", NOT_READY), review, interviewing},
      {"complete when not ready", answer("complete", NOT_READY), review, interviewing},
      {"complete straight from interviewing", answer("complete"), interviewing, review},
      {"complete after review", answer("complete"), review, complete},
      {"complete when complete", answer("complete"), complete, complete},
      {"a waiting suggestion is not ready",
       json::parse(R"({"reply":"Noted.","summary":)" + std::string(READY) +
                   R"(,"suggestions":["charts"],"stage":"complete"})"),
       review, interviewing},
  };
  for (const auto& c : cases) {
    const auto turn = read_turn(c.current, c.value);
    ASSERT_TRUE(turn.has_value()) << c.name << ": " << turn.error().details();
    EXPECT_EQ(turn->stage, c.settled) << c.name;
  }
}

TEST(ReadTurn, OptionalMembersAndExtraKeys) {
  const auto turn = read_turn(Stage::interviewing,
                              answer("interviewing", NOT_READY, R"(,"mood":"calm","asks":"Idea")"));
  ASSERT_TRUE(turn.has_value()) << turn.error().details();
  // The value is kept as written. "Idea" is neither lowered nor refused, although the schema lists
  // only the lower-case name.
  EXPECT_EQ(turn->asks, "Idea");
  EXPECT_EQ(turn->summary.why, "");
  EXPECT_EQ(turn->reply, "Noted.");

  const auto without_asks = read_turn(Stage::interviewing, answer("interviewing"));
  ASSERT_TRUE(without_asks.has_value());
  EXPECT_EQ(without_asks->asks, "");
}

TEST(ReadTurn, RefusesAnswersOutOfShapeOrWithoutAReply) {
  // The same values as READY with the keys sorted, which is how plain json writes them back in the
  // details.
  const std::string compact_ready =
      R"({"audience":"a","done":"d","feel":"f","idea":"i","platform":"p","title":"T","why":"w"})";
  struct Case {
    const char* name;
    json value;
    std::string details;
  };
  // The helper always writes an empty suggestion list and the reply "Noted.", so these two answers
  // are altered after parsing.
  auto numbered = answer("review");
  numbered["suggestions"] = json::array({"charts", 2});
  auto blank = answer("review");
  // The shape is right here, so this case gets the empty-reply text rather than the agreed-shape
  // one.
  blank["reply"] = " \n \r\n\t";
  const std::vector<Case> cases = {
      {"stage with a capital letter", answer("Review"),
       R"(the answer was not in the agreed shape: member "stage" must be "interviewing", )"
       R"("review" or "complete", not "Review": {"reply":"Noted.","stage":"Review","suggestions":[],"summary":)" +
           compact_ready + "}"},
      {"a number among the suggestions", numbered,
       R"(the answer was not in the agreed shape: member "suggestions[1]" must be a string, )"
       R"(not number: {"reply":"Noted.","stage":"review","suggestions":["charts",2],"summary":)" +
           compact_ready + "}"},
      {"a null turn", json(),
       "the answer was not in the agreed shape: the turn must be an object, not null: null"},
      {"reply of only white space", blank,
       R"(the answer had an empty reply: {"reply":" \n \r\n\t","stage":"review","suggestions":[],"summary":)" +
           compact_ready + "}"},
  };
  // The details are compared in full: the reason, a colon and the answer as compact JSON.
  for (const auto& c : cases) {
    const auto turn = read_turn(Stage::interviewing, c.value);
    ASSERT_FALSE(turn.has_value()) << c.name;
    EXPECT_EQ(turn.error().kind(), ProblemKind::unexpected) << c.name;
    EXPECT_EQ(turn.error().message(), GENERAL_MESSAGE) << c.name;
    EXPECT_EQ(turn.error().details(), c.details) << c.name;
  }
}

TEST(ReadTurn, NamesTheMissingMember) {
  // With reply gone the sorted keys start at stage, which is why the quoted answer begins with it.
  // The test stops there, since the full quote is covered above.
  auto no_why = answer("review");
  no_why.erase("reply");
  const auto turn = read_turn(Stage::review, no_why);
  ASSERT_FALSE(turn.has_value());
  EXPECT_TRUE(turn.error().details().starts_with(
      R"(the answer was not in the agreed shape: missing member "reply": {"stage")"))
      << turn.error().details();

  auto no_title = answer("review");
  no_title["summary"].erase("title");
  EXPECT_TRUE(read_turn(Stage::review, no_title)
                  .error()
                  .details()
                  .starts_with(R"(the answer was not in the agreed shape: missing member )"
                               R"("summary.title": )"));
}

TEST(ReadTurn, HidesSecretsQuotedFromTheAnswer) {
  // The capital letter makes the answer fail, because only a problem quotes the answer in its
  // details. The key-like text must be replaced there while the words around it stay.
  auto value = answer("Review");
  value["reply"] = "key sk-abcdefghijklmnop1234";
  const auto turn = read_turn(Stage::interviewing, value);
  ASSERT_FALSE(turn.has_value());
  EXPECT_EQ(turn.error().details().find("sk-abcdefghijklmnop1234"), std::string::npos);
  EXPECT_NE(turn.error().details().find(R"("reply":"key [hidden]")"), std::string::npos)
      << turn.error().details();
}

}  // namespace
}  // namespace interview
