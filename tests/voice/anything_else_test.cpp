/*
 * Checks the two text tests behind ending a conversation: picking out the question that offers
 * more, and recognising a reply that adds nothing. Each runs over its own table, with the input
 * text as the trace label so that a failing row names itself. The second function gets a plain
 * bool for whether more was asked, so neither table relies on the other's function.
 */
#include <gtest/gtest.h>

#include "voice/voice.hpp"

namespace {

TEST(VoiceAnythingElseQuestion, FindsTheFirstQuestionAskingForMore) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  // Matching ignores case and punctuation, but the result is the sentence as it was written.
  // Sentences end after each mark, so "Anything else?!" yields "Anything else?" and a stray "!".
  // Without a question mark there is no match, even for the bare phrase.
  const Case cases[] = {
      {"Thanks. Is there anything else you want?  What platform is it for?",
       "Is there anything else you want?"},
      {"  Anything ELSE on your mind?", "Anything ELSE on your mind?"},
      {"Is there ANYTHING, else?", "Is there ANYTHING, else?"},
      {"Something else to add?", "Something else to add?"},
      {"Anything to add?", "Anything to add?"},
      {"What is it for? Anything more?", "Anything more?"},
      {"Anything else?!", "Anything else?"},
      {"Great! Anything else?", "Anything else?"},
      {"Right.\u2003Anything else?", "Anything else?"},
      {"Tell me anything else you like.", std::nullopt},
      {"Anything else", std::nullopt},
      // Whole words only.
      {"Is there anything elsewhere I should look?", std::nullopt},
      {"Who is it for?", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(voice::anything_else_question(c.text), c.expected);
  }
}

TEST(VoiceSaysNothingElse, DependsOnThePhraseAndWhetherMoreWasAskedFor) {
  struct Case {
    std::string text;
    bool when_asked;
    bool when_not_asked;
  };
  // "noted, that's it" starts with the letters of "no" but not the word, so it counts only when
  // more was asked for.
  const Case cases[] = {
      {"Nope, that's it.", true, true},
      {"no, that is all", true, true},
      {"that's all", true, false},
      {"THAT'S ALL", true, false},
      {"I think that\u2019s it", true, false},
      {"No", true, false},
      {"No!", true, false},
      {"nah", true, false},
      {"Not really.", true, false},
      {"no thank you", true, false},
      {"no not really sure", false, false},
      {"No, I also want dark mode", false, false},
      {"noted, that's it", true, false},
      {"There's nothing else.", true, true},
      {"Nothing more to say", true, true},
      {"That\u2019s EVERYTHING", true, true},
      {"I want it to sync", false, false},
      // Whole words only: these add something.
      {"Yes, that's always synced", false, false},
      {"No, that's its main job", false, false},
      {"That is items first", false, false},
      {"Nothing elsewhere comes close", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(voice::says_nothing_else(c.text, true), c.when_asked);
    EXPECT_EQ(voice::says_nothing_else(c.text, false), c.when_not_asked);
  }
}

}  // namespace
