#include <gtest/gtest.h>

#include "voice/voice.hpp"

namespace {

using Strings = std::vector<std::string>;

TEST(VoiceReAsks, MatchesFourWordRunsOfEarlierStatements) {
  struct Case {
    const char* name;
    Strings earlier;
    std::string draft;
    bool expected;
  };
  const Case cases[] = {
      {"run repeats a statement",
       {"You said busy parents plan meals weekly."},
       "Do busy parents plan meals together?",
       true},
      {"case and punctuation do not matter",
       {"Busy, parents PLAN meals."},
       "Do busy parents plan meals?",
       true},
      {"typographic apostrophe",
       {"It\u2019s for weekend hikers mostly."},
       "It's for weekend hikers, right?",
       true},
      {"exactly two words of substance",
       {"The app is for busy parents."},
       "So the app is for busy parents?",
       true},
      {"statement after a question in the same reply",
       {"Who is it for? It helps busy parents plan meals."},
       "Will busy parents plan meals?",
       true},
      {"any earlier reply",
       {"Nice.", "Great idea.", "Busy parents plan meals."},
       "So busy parents plan meals?",
       true},
      {"only stop words shared",
       {"It is for you and the team."},
       "Is it for you and the rest?",
       false},
      {"one word of substance", {"So it is for the app."}, "So it is for the app?", false},
      {"earlier questions are not noted",
       {"Who will use the budget planner app?"},
       "Who will use the budget planner app?",
       false},
      {"draft statements are not checked",
       {"Busy parents plan meals."},
       "Busy parents plan meals.",
       false},
      {"earlier run split by a sentence end",
       {"Busy parents. Plan meals."},
       "Busy parents plan meals?",
       false},
      {"draft run split by a sentence end",
       {"Busy parents plan meals."},
       "Busy parents? Plan meals?",
       false},
      {"words in another order", {"Busy parents plan meals."}, "Parents busy plan meals?", false},
      {"question shorter than four words",
       {"Busy parents plan meals."},
       "Busy parents plan?",
       false},
      {"no earlier replies", {}, "Do busy parents plan meals?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(voice::re_asks(c.earlier, c.draft), c.expected);
    // A non-ASCII sentence in front takes every text off the ASCII shortcut.
    Strings earlier;
    for (const std::string& reply : c.earlier) earlier.push_back("Caf\u00e9 ol\u00e9. " + reply);
    EXPECT_EQ(voice::re_asks(earlier, "\u00bfQu\u00e9 tal? " + c.draft), c.expected)
        << "through the Unicode rules";
  }
}

}  // namespace
