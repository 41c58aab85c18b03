#include <gtest/gtest.h>

#include "voice/voice.hpp"

namespace {

TEST(VoiceBritish, FindsTheEarliestListedPhraseAsWholeWords) {
  struct Case {
    std::string text;
    std::optional<std::string_view> expected;
  };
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

TEST(VoiceBritish, PointsIntoTheList) {
  const std::optional<std::string_view> found = voice::british("quite right");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->data(), voice::BRITISH_PHRASES.back().data());
}

}  // namespace
