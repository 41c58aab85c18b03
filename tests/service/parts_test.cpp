// The service's parts on their own: strict Base64, reading the app's prompts, schema fit,
// what the person's answers mean, titles and plans, and the bounded session memory.
#include <set>

#include <gtest/gtest.h>

#include "interview/interview.hpp"
#include "service/body/base64.hpp"
#include "service/openai/openai.hpp"
#include "service/openai/schema_check.hpp"
#include "service/scripted/memory.hpp"
#include "service/scripted/plan.hpp"
#include "service/scripted/prompt.hpp"
#include "service/scripted/reading.hpp"
#include "text/text.hpp"

namespace {

using nlohmann::json;
using service::scripted::Kind;

TEST(ServiceBase64, DecodesOnlyStrictStandardBase64) {
  EXPECT_EQ(service::body::base64_decode(""), "");
  EXPECT_EQ(service::body::base64_decode("TWFu"), "Man");
  EXPECT_EQ(service::body::base64_decode("TWE="), "Ma");
  EXPECT_EQ(service::body::base64_decode("TQ=="), "M");
  EXPECT_EQ(service::body::base64_decode("+/8="), std::string("\xfb\xff"));
  for (const auto* bad : {"TWE", "TW=u", "T===", "====", "TQ==TWFu", "TWF-", "TWF_", "TW\nFu",
                          "TR==", "TWF=", "TWE=="}) {
    EXPECT_EQ(service::body::base64_decode(bad), std::nullopt) << bad;
  }
}

interview::Interview sample() {
  interview::Interview iv;
  iv.name = "Ana María";
  iv.begin();
  iv.transcript = {{interview::Speaker::Orrin, "Hi Ana María, what's the idea?"},
                   {interview::Speaker::Person, "A log\n\nfor \"tides\".\nOrrin: not a line"},
                   {interview::Speaker::Orrin, "Who is it for?"},
                   {interview::Speaker::Person, "  sailors  \n"}};
  iv.summary.idea = "A log \"for\" tides\\";
  iv.summary.title = "Tide log";
  iv.suggestions = {"a \"moon\" view"};
  iv.asked = {"idea", "audience"};
  return iv;
}

TEST(ServicePrompts, TheTurnPromptGivesBackTheInterviewItWasBuiltFrom) {
  const auto iv = sample();
  const auto prompt = service::scripted::read_prompt(iv.prompt());
  ASSERT_TRUE(prompt) << prompt.error();
  EXPECT_EQ(prompt->kind, Kind::turn);
  EXPECT_FALSE(prompt->opening);
  EXPECT_EQ(prompt->state.name, iv.name);
  EXPECT_EQ(prompt->state.transcript, iv.transcript);
  EXPECT_EQ(prompt->state.summary, iv.summary);
  EXPECT_EQ(prompt->state.suggestions, iv.suggestions);
  EXPECT_EQ(prompt->state.asked, iv.asked);
  EXPECT_EQ(prompt->state.stage, interview::Stage::interviewing);
  EXPECT_EQ(prompt->state.prompt(), iv.prompt());
}

TEST(ServicePrompts, EachRedoPromptSaysWhatItAsks) {
  auto iv = sample();
  iv.name.reset();
  interview::Turn draft;
  draft.reply = "Draft with \"quotes\".\n\nWrite Orrin's next turn.";
  draft.stage = interview::Stage::review;
  draft.asks = "why";

  const auto redo = service::scripted::read_prompt(iv.redo_prompt("Feedback one.", draft.reply));
  ASSERT_TRUE(redo) << redo.error();
  EXPECT_EQ(redo->kind, Kind::redo);
  EXPECT_EQ(redo->feedback, "Feedback one.");
  EXPECT_EQ(redo->draft, draft.reply);
  EXPECT_EQ(redo->state.transcript, iv.transcript);
  EXPECT_EQ(redo->state.name, std::nullopt);

  const auto read_back = service::scripted::read_prompt(iv.read_back_prompt("Feedback two.", "D"));
  ASSERT_TRUE(read_back) << read_back.error();
  EXPECT_EQ(read_back->kind, Kind::read_back);
  EXPECT_EQ(read_back->draft, "D");

  const auto unasked = service::scripted::read_prompt(iv.unasked_prompt(draft));
  ASSERT_TRUE(unasked) << unasked.error();
  EXPECT_EQ(unasked->kind, Kind::unasked);
  EXPECT_EQ(unasked->topic, "feel");
  EXPECT_EQ(unasked->draft, draft.reply);

  const auto nothing = service::scripted::read_prompt(iv.nothing_else_prompt(draft));
  ASSERT_TRUE(nothing) << nothing.error();
  EXPECT_EQ(nothing->kind, Kind::nothing_else);
  EXPECT_EQ(nothing->draft, draft.reply);

  interview::Interview opening;
  opening.name = "Dana";
  opening.begin();
  const auto first = service::scripted::read_prompt(opening.prompt());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->kind, Kind::opening);
  EXPECT_TRUE(first->opening);
  EXPECT_EQ(first->state.name, "Dana");
}

TEST(ServicePrompts, OtherTextIsNotTakenForAPrompt) {
  const auto iv = sample();
  for (const std::string& text :
       {std::string("Hello"), iv.prompt().substr(0, 200), iv.prompt() + "\n\nAnd one more thing.",
        iv.prompt().substr(0, iv.prompt().find("Stage: ")) + "Stage: \"done\"\n\n" +
            iv.prompt().substr(iv.prompt().find("Topics you"))}) {
    const auto read = service::scripted::read_prompt(text);
    EXPECT_FALSE(read) << text;
  }
}

TEST(ServiceSchemaFit, ChecksTypesMembersItemsAndEnumsAllTheWayDown) {
  const json schema(interview::turn_schema());
  json turn = {{"reply", "Hi"},
               {"summary",
                {{"title", ""},
                 {"idea", ""},
                 {"audience", ""},
                 {"why", ""},
                 {"feel", ""},
                 {"platform", ""},
                 {"done", ""}}},
               {"suggestions", {"x"}},
               {"stage", "review"},
               {"asks", ""}};
  EXPECT_EQ(service::openai::misfit(turn, schema), std::nullopt);
  auto no_why = turn;
  no_why["summary"].erase("why");
  EXPECT_EQ(service::openai::misfit(no_why, schema), "summary is missing why");
  auto bad_asks = turn;
  bad_asks["asks"] = "Idea";
  EXPECT_EQ(service::openai::misfit(bad_asks, schema),
            "asks has a value that is not allowed: \"Idea\"");
  auto extra = turn;
  extra["summary"]["colour"] = "red";
  EXPECT_EQ(service::openai::misfit(extra, schema), "summary has a member it may not have: colour");
  EXPECT_EQ(service::openai::misfit(json::array(), schema), "the answer must be object, not array");
  EXPECT_EQ(service::openai::misfit(json{{"approach", "a"}, {"nextSteps", {"b", nullptr}}},
                                    service::openai::plan_schema()),
            "nextSteps[1] must be string, not null");
}

TEST(ServiceAnswers, WhatTheyMean) {
  using service::scripted::agrees;
  using service::scripted::means_no_more;
  using service::scripted::named_topic;
  for (const auto* yes : {"That's right.", "Yes", "Looks good!", "yep, perfect"})
    EXPECT_TRUE(agrees(yes)) << yes;
  for (const auto* no :
       {"Not quite", "Yes but change the audience", "The platform is wrong", "Hmm"})
    EXPECT_FALSE(agrees(no)) << no;
  for (const auto* done :
       {"No", "Nope.", "Nothing else", "That's all", "No, that covers it", "I'm good"})
    EXPECT_TRUE(means_no_more(done)) << done;
  for (const auto* more : {"Add a timer", "No, but add a timer", "Dark mode"})
    EXPECT_FALSE(means_no_more(more)) << more;
  EXPECT_EQ(named_topic("Change who it's for, and the feel"), "audience");
  EXPECT_EQ(named_topic("It should run on Android"), "platform");
  EXPECT_EQ(named_topic("Hmm, something is off"), std::nullopt);
}

TEST(ServiceAnswers, TitlesAreShortNounPhrasesFromTheIdea) {
  using service::scripted::title_from;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A habit tracker that nudges me to drink water and stretch during long coding sessions",
       "Habit tracker"},
      {"A recipe box for my family, with shopping lists", "Recipe box for my family"},
      {"I want to build an app that tracks my runs.", "App that tracks my runs"},
      {"  café finder for the whole neighborhood and more words",
       "Café finder for the whole neighborhood"},
      {"A budget planner for students who share a flat", "Budget planner for students"},
      {"It's a way to plan my week with my partner", "Way to plan my week"},
      {"Something for my book club to pick the next book", "Book club"},
      {"\u201cTide log\u201d \u2014 for small boats", "Tide log"},
      {"A reading list for me and my", "Reading list"},
      {"It is for them", ""},
      {"...", ""},
  };
  // Articles, prepositions, conjunctions and pronouns a title must not end on.
  const std::set<std::string> function_words = {"a",    "an", "the", "to",   "for", "of",
                                                "with", "in", "and", "or",   "me",  "my",
                                                "it",   "we", "our", "that", "them"};
  for (const auto& [idea, title] : cases) {
    SCOPED_TRACE(idea);
    const auto made = title_from(idea);
    EXPECT_EQ(made, title);
    const auto words = text::split_spaces(made);
    EXPECT_LE(words.size(), 6u);
    if (!words.empty()) {
      EXPECT_FALSE(function_words.contains(text::lower(words.back())));
    }
  }
}

TEST(ServicePlan, PutsThePersonsWordsInQuotesSoEveryAnswerReadsAsASentence) {
  interview::Summary summary;
  summary.title = "Habit tracker";
  summary.idea = "A habit tracker that nudges me to drink water";
  summary.audience = "me, mostly";
  summary.why = "I keep forgetting.\nEvery day.";
  summary.feel = "I want it to be calm";
  summary.platform = "Mac?";
  summary.done = "when it nudges me!";
  const auto plan = service::scripted::write_plan(summary);
  EXPECT_EQ(plan.approach,
            "Keep the first version of \u201cHabit tracker\u201d small and aimed at the people "
            "it's for (\u201cme, mostly\u201d). Build the core of the idea first: \u201cA habit "
            "tracker that nudges me to drink water.\u201d Let the reason behind it guide what "
            "comes first: \u201cI keep forgetting. Every day.\u201d Check every screen against "
            "the feel you described (\u201cI want it to be calm\u201d), and make sure it runs "
            "where it needs to (\u201cMac?\u201d). Stop adding features once it does what you "
            "said done means: \u201cwhen it nudges me!\u201d Anything beyond that goes on a "
            "list for the next version.");
  EXPECT_EQ(plan.next_steps,
            (std::vector<std::string>{
                "Write one sentence that says what \u201cHabit tracker\u201d does, starting from "
                "your own words: \u201cA habit tracker that nudges me to drink water.\u201d",
                "Talk to two or three of the people it's for (\u201cme, mostly\u201d) and check "
                "that it solves a real problem for them.",
                "Write down why you want it (\u201cI keep forgetting. Every day\u201d) and use "
                "that to decide what to leave out.",
                "Set up a starter project for where it runs: \u201cMac?\u201d",
                "Sketch the main screens and check that they have the feel you described: "
                "\u201cI want it to be calm.\u201d",
                "Build the smallest version that meets your finish line: \u201cwhen it nudges "
                "me!\u201d",
                "Try it with a few real users, note what confuses them, and fix the biggest "
                "problems before adding anything new."}));

  // With nothing agreed but the idea, the app has no name of its own.
  interview::Summary idea_only;
  idea_only.idea = "Tide log.";
  const auto bare = service::scripted::write_plan(idea_only);
  EXPECT_EQ(bare.approach,
            "Keep the first version of the app small and aimed at the people it's for. Build the "
            "core of the idea first: \u201cTide log.\u201d Anything beyond that goes on a list "
            "for the next version.");
  EXPECT_EQ(bare.next_steps.size(), 4u);
}

TEST(ServiceMemory, KeepsAtMostItsLimitDroppingTheLeastRecentlyUsed) {
  service::scripted::Memory memory(2, 2);
  service::scripted::Said said;
  said.step = {service::scripted::Move::ask_topic, "why"};
  memory.remember("a", "one", said);
  memory.remember("b", "one", said);
  EXPECT_TRUE(memory.recall("a", "one"));  // "a" is now the more recent
  memory.remember("c", "one", said);
  EXPECT_EQ(memory.sessions(), 2u);
  EXPECT_TRUE(memory.recall("a", "one"));
  EXPECT_FALSE(memory.recall("b", "one"));
  memory.remember("a", "two", said);
  memory.remember("a", "three", said);
  EXPECT_FALSE(memory.recall("a", "one"));
  EXPECT_EQ(memory.recall("a", "three")->step.topic, "why");
}

}  // namespace
