// The service's parts on their own: strict Base64, reading the app's prompts, schema fit,
// what the person's answers mean, and the bounded session memory.
#include <gtest/gtest.h>

#include "interview/interview.hpp"
#include "service/body/base64.hpp"
#include "service/openai/openai.hpp"
#include "service/openai/schema_check.hpp"
#include "service/scripted/memory.hpp"
#include "service/scripted/prompt.hpp"
#include "service/scripted/reading.hpp"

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

TEST(ServiceAnswers, TitlesComeFromTheIdea) {
  using service::scripted::title_from;
  EXPECT_EQ(title_from("A recipe box for my family, with shopping lists"),
            "Recipe box for my family");
  EXPECT_EQ(title_from("I want to build an app that tracks my runs."), "Tracks my runs");
  EXPECT_EQ(title_from("  café finder for the whole neighborhood and more words"),
            "Café finder for the whole neighborhood");
  EXPECT_EQ(title_from("..."), "");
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
