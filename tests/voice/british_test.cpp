/*
 * Pins down how a text is searched for the listed British phrases: what counts as a word boundary,
 * which phrase wins when several occur, and which spelling comes back. The first test covers
 * matching rules, the second runs the whole list through the search, and the third checks where
 * the returned view points. The result is a view of the list entry, so it is lower case with
 * straight apostrophes however the text was typed.
 */
#include <gtest/gtest.h>

#include "voice/voice.hpp"

namespace {

TEST(VoiceBritish, FindsTheEarliestListedPhraseAsWholeWords) {
  struct Case {
    std::string text;
    std::optional<std::string_view> expected;
  };
  // Letters and digits beyond ASCII are word characters too, so an accented letter before "mate"
  // or an Arabic digit after it blocks the match, while a parenthesis or a dash is a boundary.
  // Both curly single quotes match the list's straight apostrophe here.
  const Case cases[] = {
      {"Say hi to your Mum!", "mum"},
      {"My mummy", std::nullopt},
      {"mummy and mum", "mum"},
      // The apostrophe is a word character, so a possessive is not the word alone.
      {"mum's the word", std::nullopt},
      {"I\u2019m afraid not", "i'm afraid"},
      {"I\u2018m afraid not", "i'm afraid"},
      {"I\u2019D NOT do that", "i'd not"},
      // List order decides, not position in the text.
      {"My favourite colour", "colour"},
      {"Colour me favourite", "colour"},
      {"Colours", "colours"},
      {"That'll do nicely", "that'll do nicely"},
      {"It should do nicely.", "do nicely"},
      {"CHEERS!", "cheers"},
      {"colourful", std::nullopt},
      {"\u00e9mate", std::nullopt},
      {"mate\u0663", std::nullopt},
      {"(brilliant)", "brilliant"},
      {"Right then\u2014where next?", "right then"},
      {"Who will use it, and on which devices?", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(voice::british(c.text), c.expected);
  }
}

// Every phrase of the list, as the list reads, is found as itself in a sentence.
TEST(VoiceBritish, EachListedPhraseIsFound) {
  const std::vector<std::string_view> phrases = {"daft",          "that'll do nicely",
                                                 "do nicely",     "fiddly",
                                                 "fiddlier",      "fiddliest",
                                                 "rather admire", "i rather",
                                                 "right then",    "brilliant",
                                                 "lovely",        "faff",
                                                 "don't fancy",   "you fancy",
                                                 "fancy a",       "cheers",
                                                 "reckon",        "sorted",
                                                 "proper",        "spot on",
                                                 "cheeky",        "chuffed",
                                                 "mum",           "whilst",
                                                 "amongst",       "colour",
                                                 "colours",       "favourite",
                                                 "favour",        "behaviour",
                                                 "licence",       "centre",
                                                 "realise",       "organise",
                                                 "recognise",     "apologise",
                                                 "i'm afraid",    "i'd not",
                                                 "shall i",       "shall we",
                                                 "bits and bobs", "fortnight",
                                                 "cosy",          "early days",
                                                 "bins",          "mate",
                                                 "innit",         "bloody",
                                                 "cheerio",       "guv",
                                                 "blimey",        "quite right"};
  // Equal sizes close the gap the loop leaves: the loop shows that these distinct phrases are all
  // found, and the size shows that the list has no further entry. A phrase added to the list must
  // be added here as well.
  ASSERT_EQ(phrases.size(), voice::BRITISH_PHRASES.size());
  for (const auto phrase : phrases) {
    SCOPED_TRACE(phrase);
    // "So " and the comma give the phrase a boundary on each side. Order matters where phrases
    // overlap: "that'll do nicely" contains "do nicely", so this fails if the shorter one is moved
    // ahead of it in the list.
    EXPECT_EQ(voice::british("So " + std::string(phrase) + ", okay."), phrase);
  }
}

TEST(VoiceBritish, PointsIntoTheList) {
  const std::optional<std::string_view> found = voice::british("quite right");
  // Dereferencing an empty optional is undefined, so the test has to stop here if nothing was
  // found.
  ASSERT_TRUE(found);
  // Comparing the two data pointers compares addresses, not characters. A view into the list stays
  // usable after the searched text is gone.
  EXPECT_EQ(found->data(), voice::BRITISH_PHRASES.back().data());
}

}  // namespace
