/*
 * Exercises the rules that move an interview along: when a summary is ready, which topics are
 * left, how a proposed stage is settled, how names are tidied and what the person's last line
 * means. Most tests are tables whose rows each build their own input, so rows can be added or
 * moved freely. The lifecycle tests instead take one interview through begin, apply, record_answer
 * and take_answer_back and check what each call leaves behind.
 */
#include <gtest/gtest.h>

#include "interview/fixtures.hpp"
#include "interview/interview.hpp"

namespace interview {
namespace {

using namespace fixtures;
using preview::ProblemKind;
using Topics = std::vector<std::string>;

TEST(SummaryReady, NeedsEverySixTopicsFilledAndNoSuggestion) {
  struct Case {
    const char* name;
    // A pointer to member lets each row overwrite one field of an otherwise full summary, so the
    // result hangs on that field or on the suggestions.
    std::string Summary::*field;
    std::string value;
    std::vector<std::string> suggestions;
    bool ready;
  };
  // The title may be empty, but a topic holding only white space counts as unfilled. That includes
  // the no-break space, which a check for ASCII spaces would let through.
  const std::vector<Case> cases = {
      {"all filled, empty title", &Summary::title, "", {}, true},
      {"idea only spaces", &Summary::idea, "   ", {}, false},
      {"done only a line break", &Summary::done, "\n", {}, false},
      {"why only a no-break space", &Summary::why, "\u00a0", {}, false},
      {"platform empty", &Summary::platform, "", {}, false},
      {"a suggestion waiting", &Summary::title, "Tides", {"add charts"}, false},
  };
  for (const auto& c : cases) {
    auto summary = full_summary();
    summary.*c.field = c.value;
    EXPECT_EQ(summary_ready(turn_with(summary, c.suggestions)), c.ready) << c.name;
  }
}

TEST(Unasked, FollowsTopicOrderAndCountsTheTurnsAsks) {
  struct Case {
    Topics asked;
    // No value stands for having no turn at all, which is passed as a null pointer. An empty
    // string is a turn that asks about nothing.
    std::optional<std::string> asks;
    Topics left;
  };
  // The topics left follow topic order whatever the order of asking. In the first row idea and why
  // are asked and the turn adds feel, which leaves audience, platform and done.
  const std::vector<Case> cases = {
      {{"idea", "why"}, "feel", {"audience", "platform", "done"}},
      {{"idea", "why"}, std::nullopt, {"audience", "feel", "platform", "done"}},
      {{"done", "idea"}, "Idea", {"audience", "why", "feel", "platform"}},
      {{}, "", all_topics()},
      {{"idea", "audience", "why", "feel", "platform"}, "done", {}},
  };
  for (const auto& c : cases) {
    Interview interview;
    interview.asked = c.asked;
    const auto turn = turn_with(full_summary(), {}, c.asks.value_or(""));
    EXPECT_EQ(unasked(interview, c.asks ? &turn : nullptr), c.left);
  }
}

TEST(Ready, NeedsAReadySummaryAndEveryTopicAsked) {
  Interview interview;
  // Five of six topics. The turn's own asks supplies "done" for the first check; without it, or
  // with a suggestion waiting, the interview is not ready. Once "done" is recorded, a turn that
  // asks nothing is enough.
  interview.asked = {"idea", "audience", "why", "feel", "platform"};
  EXPECT_TRUE(interview.ready(turn_with(full_summary(), {}, "done")));
  EXPECT_FALSE(interview.ready(turn_with(full_summary(), {}, "")));
  EXPECT_FALSE(interview.ready(turn_with(full_summary(), {"charts"}, "done")));
  interview.asked.push_back("done");
  EXPECT_TRUE(interview.ready(turn_with(full_summary())));
}

TEST(SettleStage, FollowsTheStageTable) {
  using enum Stage;
  struct Case {
    Stage proposed;
    bool ready;
    Stage current;
    Stage settled;
  };
  // A proposal of interviewing is always taken. Without readiness the other two fall back to
  // interviewing from wherever they start. When ready, review is granted at once, but complete
  // from interviewing gives review, so the read-back can't be skipped.
  const std::vector<Case> cases = {
      {interviewing, true, interviewing, interviewing},
      {interviewing, true, review, interviewing},
      {interviewing, false, complete, interviewing},
      {review, true, interviewing, review},
      {review, true, review, review},
      {review, true, complete, review},
      {review, false, interviewing, interviewing},
      {review, false, review, interviewing},
      {complete, false, interviewing, interviewing},
      {complete, false, review, interviewing},
      {complete, false, complete, interviewing},
      {complete, true, interviewing, review},
      {complete, true, review, complete},
      {complete, true, complete, complete},
  };
  for (const auto& c : cases) {
    auto summary = full_summary();
    // One empty topic is enough to make the turn not ready.
    if (!c.ready) summary.feel = "";
    const auto turn = turn_with(summary, {}, "", c.proposed);
    EXPECT_EQ(settle_stage(c.current, turn), c.settled)
        << stage_name(c.proposed) << " ready=" << c.ready << " from " << stage_name(c.current);
  }
}

TEST(HoldsBack, NewSuggestionOrADueReadBack) {
  struct Case {
    const char* name;
    Topics open;
    Topics asked;
    Summary summary;
    Topics suggestions;
    bool holds_back;
  };
  // Without why the summary can't be ready, so a row that uses it and still holds back does so
  // because of a new suggestion.
  auto partial = full_summary();
  partial.why = "";
  // There are two ways to hold back: a suggestion that isn't among the open ones, compared
  // exactly, so "Charts" is new beside "charts"; or a ready turn with every topic asked that still
  // has the stage interviewing, the default of turn_with. The turn's own suggestions decide
  // readiness, so dropping the open "charts" makes the read-back due, while keeping it does not.
  const std::vector<Case> cases = {
      {"new suggestion with everything complete",
       {},
       all_topics(),
       full_summary(),
       {"charts"},
       true},
      {"new suggestion among open ones", {"charts"}, {}, partial, {"charts", "sync"}, true},
      {"keeps an open suggestion, adds none",
       {"charts"},
       all_topics(),
       full_summary(),
       {"charts"},
       false},
      {"adds none, a topic unasked", {}, {"idea"}, full_summary(), {}, false},
      {"adds none, summary not ready", {}, all_topics(), partial, {}, false},
      {"read-back held back", {"charts"}, all_topics(), full_summary(), {}, true},
      {"suggestion text differs in case", {"charts"}, {}, partial, {"Charts"}, true},
  };
  for (const auto& c : cases) {
    Interview interview;
    interview.suggestions = c.open;
    interview.asked = c.asked;
    EXPECT_EQ(interview.holds_back(turn_with(c.summary, c.suggestions)), c.holds_back) << c.name;
  }
}

TEST(TidyName, CollapsesWhiteSpaceAndLimitsTheLength) {
  struct Case {
    std::string given;
    std::optional<std::string> kept;
  };
  // Forty letters but 80 bytes in UTF-8, which shows that the limit counts letters and not bytes.
  std::string forty_e_acute;
  for (int i = 0; i < 40; ++i) forty_e_acute += "\u00e9";
  // Runs of white space, Unicode spaces included, shrink to one plain space and the ends are
  // trimmed before counting: 20 + 1 + 19 letters is exactly 40 and passes. A blank name is no
  // error; it succeeds with no name kept.
  const std::vector<Case> cases = {
      {"  Ada   Lovelace \t", "Ada Lovelace"},
      {"", std::nullopt},
      {" \t  \t", std::nullopt},
      {"\u3000Mei\u00a0Lin\n", "Mei Lin"},
      {std::string(40, 'a'), std::string(40, 'a')},
      {"  " + std::string(20, 'a') + "   " + std::string(19, 'b'),
       std::string(20, 'a') + " " + std::string(19, 'b')},
      {forty_e_acute, forty_e_acute},
  };
  for (const auto& c : cases) {
    const auto tidied = tidy_name(c.given);
    // There are two layers here: the outer one says whether the name was accepted, the inner one
    // whether any name remains.
    ASSERT_TRUE(tidied.has_value()) << c.given;
    EXPECT_EQ(*tidied, c.kept) << c.given;
  }
}

TEST(TidyName, RefusesMoreThanFortyLettersCountedAfterTidying) {
  struct Case {
    std::string given;
    const char* details;
  };
  // Each is just over the limit. The inner space counts, so 20 + 1 + 20 is 41, and each é counts
  // once although it takes two bytes, so 1 + 40 + 1 is 42.
  const std::vector<Case> cases = {
      {std::string(41, 'a'), "41 letters"},
      {std::string(20, 'a') + " " + std::string(20, 'b'), "41 letters"},
      {"\u00e9" + std::string(40, 'x') + "\u00e9", "42 letters"},
  };
  for (const auto& c : cases) {
    const auto tidied = tidy_name(c.given);
    ASSERT_FALSE(tidied.has_value()) << c.given;
    EXPECT_EQ(tidied.error().kind(), ProblemKind::settings);
    EXPECT_EQ(tidied.error().message(),
              "That name is longer than I can keep (40 letters at most). Try a shorter one.");
    EXPECT_EQ(tidied.error().details(), c.details);
  }
}

TEST(Lifecycle, BeginEmptiesAllButTheName) {
  Interview interview;
  // Each member is given something to lose first, so that a reset left out of begin() would show.
  interview.transcript = {orrin("Hi."), person("Hello")};
  interview.summary = full_summary();
  interview.suggestions = {"charts"};
  interview.asked = {"idea"};
  interview.name = "Ada";
  interview.stage = Stage::complete;

  interview.begin();

  EXPECT_TRUE(interview.transcript.empty());
  EXPECT_EQ(interview.summary, Summary{});
  EXPECT_TRUE(interview.suggestions.empty());
  EXPECT_TRUE(interview.asked.empty());
  EXPECT_EQ(interview.name, "Ada");
  EXPECT_TRUE(interview.started);
  EXPECT_EQ(interview.stage, Stage::interviewing);
}

TEST(Lifecycle, AnAnswerTakenBackLeavesTheTranscriptAsItWas) {
  Interview interview;
  interview.begin();
  // Puts the interviewer's line into the transcript, so the answer recorded next is the second
  // line. The answer is stored as typed, outer spaces and line break included.
  interview.apply(turn_with(Summary{}, {}, "idea"));
  const auto before = interview.transcript;

  interview.record_answer("  a tide log\n");
  ASSERT_EQ(interview.transcript.size(), 2u);
  EXPECT_EQ(interview.transcript.back(), person("  a tide log\n"));

  interview.take_answer_back();
  EXPECT_EQ(interview.transcript, before);
  // Nothing of the interviewer's is ever taken back.
  interview.take_answer_back();
  // The last line is now the interviewer's, so a second call changes nothing. Calling it without
  // an answer to take back is therefore harmless.
  EXPECT_EQ(interview.transcript, before);
}

TEST(Lifecycle, ApplyReplacesTheSummaryAndAddsEachTopicOnce) {
  Interview interview;
  interview.begin();
  // Must be gone after the first step: apply() replaces the suggestions and does not add to them.
  interview.suggestions = {"old"};
  struct Step {
    std::string asks;
    Topics asked;
  };
  // Only an exact topic name not yet recorded is added. A repeat, "Idea", an unknown word and an
  // empty string change nothing. Topics stay in the order they were asked, here audience before
  // idea.
  const std::vector<Step> steps = {
      {"audience", {"audience"}},  {"audience", {"audience"}}, {"Idea", {"audience"}},
      {"something", {"audience"}}, {"", {"audience"}},         {"idea", {"audience", "idea"}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    auto summary = full_summary();
    summary.title = "take " + std::to_string(i);
    auto turn = turn_with(summary, {"s" + std::to_string(i)}, steps[i].asks, Stage::review);
    turn.reply = "reply " + std::to_string(i);
    interview.apply(turn);
    EXPECT_EQ(interview.asked, steps[i].asked) << steps[i].asks;
    EXPECT_EQ(interview.summary, summary);
    EXPECT_EQ(interview.suggestions, Topics{"s" + std::to_string(i)});
    // The stage is taken from the turn as it stands. The waiting suggestion means this turn isn't
    // ready, yet review is kept, so settling the stage has to happen before apply().
    EXPECT_EQ(interview.stage, Stage::review);
    EXPECT_EQ(interview.transcript.back(), orrin(turn.reply));
  }
  EXPECT_EQ(interview.transcript.size(), steps.size());
}

TEST(SaidNothingElse, ReadsThePersonsLastLineAgainstTheQuestionBeforeIt) {
  struct Case {
    const char* name;
    std::vector<Line> transcript;
    bool said;
  };
  // "Nothing else" counts by itself. Short answers such as "No." or "That's all" count only when
  // the latest interviewer line asks whether there is anything else: an earlier such question no
  // longer helps, and a statement with those words is not a question. The last line must be the
  // person's.
  const std::vector<Case> cases = {
      {"empty transcript", {}, false},
      {"last line is the interviewer's", {person("nothing else"), orrin("Noted.")}, false},
      {"no after an anything-else question",
       {orrin("Noted the colours. Anything else for the first version?"), person("No.")},
       true},
      {"no after another question", {orrin("Who is it for?"), person("No.")}, false},
      {"only the latest interviewer line counts",
       {orrin("Anything else?"), person("Yes, charts."), orrin("Charts noted. Where does it run?"),
        person("That's all")},
       false},
      {"that's all after an anything-else question",
       {orrin("Is there anything else you want?"), person("That's all")},
       true},
      {"nothing else needs no question", {person("Nothing else, thanks.")}, true},
      {"a statement about anything else is no question",
       {orrin("Tell me if there's anything else."), person("None")},
       false},
  };
  for (const auto& c : cases) {
    Interview interview;
    interview.transcript = c.transcript;
    EXPECT_EQ(interview.said_nothing_else(), c.said) << c.name;
  }
}

TEST(EarlierReplies, TheInterviewersLinesAfterTheOpening) {
  Interview interview;
  // Neither an empty transcript nor one with just the opening has earlier replies.
  EXPECT_TRUE(earlier_replies(interview).empty());
  interview.transcript = {orrin("Hi, what are we building?")};
  EXPECT_TRUE(earlier_replies(interview).empty());
  // Three interviewer lines give two replies: the opening "Hi." is skipped, the person's lines are
  // left out and the order is kept.
  interview.transcript = {orrin("Hi."),  person("A log."),  orrin("A log, noted."),
                          person("Yes"), orrin("Who for?"), person("Sailors")};
  EXPECT_EQ(earlier_replies(interview), (Topics{"A log, noted.", "Who for?"}));
}

}  // namespace
}  // namespace interview
