/*
 * Tests whether a draft asks about something already stated in an earlier reply. Statements from
 * the earlier replies supply runs of four consecutive words, and the draft's questions are
 * searched for the same runs. A shared run counts only if at least two of its words are not stop
 * words. The first test covers these rules, and the second goes through the stop words one by one.
 */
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
  // In "So the app is for busy parents?" the run "the app is for" has one word of substance, but
  // "app is for busy" has two, so it counts. "So it is for the app?" never gets past one, in "is
  // for the app". Runs do not cross a sentence end on either side, and their word order must
  // match.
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
    // The added sentences are two words each, too short for a run of their own, so the expected
    // result must not change. An empty list of replies stays empty.
    for (const std::string& reply : c.earlier) earlier.push_back("Caf\u00e9 ol\u00e9. " + reply);
    EXPECT_EQ(voice::re_asks(earlier, "\u00bfQu\u00e9 tal? " + c.draft), c.expected)
        << "through the Unicode rules";
  }
}

// Each stop word, as the list reads: three of it and one word of substance are too little to
// count as asking again, while a word that is not on the list (a near miss) makes it count.
TEST(VoiceReAsks, EachStopWordIsPassedOver) {
  const std::vector<std::string> stop_words = {
      "the",  "a",    "an",   "to",   "of",   "for",  "and",  "or",   "in",    "on",   "it", "is",
      "that", "this", "you",  "your", "i",    "i'd",  "i'll", "be",   "would", "with", "at", "if",
      "so",   "do",   "what", "how",  "when", "like", "want", "it's", "we",    "are"};
  // The size check catches a word added to the list but not copied here; the loop catches one that
  // was replaced.
  ASSERT_EQ(stop_words.size(), voice::STOP_WORDS.size());
  // The repeated word and "tides" make exactly one four-word run, so its count of substance words
  // alone settles the result.
  const auto thrice = [](const std::string& word) {
    return word + " " + word + " " + word + " tides";
  };
  for (const auto& word : stop_words) {
    SCOPED_TRACE(word);
    // For "the", the shared run is "the the the tides": three stop words and one of substance,
    // which is below two. If the word were missing from the list, the run would count.
    EXPECT_FALSE(voice::re_asks({"Noted: " + thrice(word) + "."}, thrice(word) + "?"));
  }
  // "its" and "ill" differ from the listed "it's" and "i'll" only by the apostrophe, so these rows
  // fail if apostrophes are dropped before the lookup.
  for (const std::string near_miss : {"likes", "wants", "thee", "its", "yours", "ill"}) {
    SCOPED_TRACE(near_miss);
    EXPECT_TRUE(voice::re_asks({"Noted: " + thrice(near_miss) + "."}, thrice(near_miss) + "?"));
  }
}

}  // namespace
