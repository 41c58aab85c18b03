/*
 * Covers the building blocks for examining replies: the word lists, splitting text into words and
 * sentences, and the question checks made on top of them. Words are lower-cased and stripped of
 * punctuation so that they can be compared, while sentences keep their original spelling and end
 * mark. The question checks depend on that mark being kept. Most tests are tables of input and
 * expected output, including malformed UTF-8 and empty text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "voice/voice.hpp"

namespace {

using Strings = std::vector<std::string>;

// The array length is deduced, so lists of different sizes share this check. An entry with a
// capital could not match text that has been lower-cased; only ASCII capitals are looked for.
template <std::size_t N>
void expect_distinct_lower_entries(const std::array<std::string_view, N>& list) {
  std::set<std::string_view> seen;
  for (std::string_view entry : list) {
    SCOPED_TRACE(std::string(entry));
    EXPECT_FALSE(entry.empty());
    EXPECT_TRUE(std::ranges::none_of(entry, [](char c) { return c >= 'A' && c <= 'Z'; }));
    EXPECT_TRUE(seen.insert(entry).second) << "repeated";
  }
}

TEST(VoiceLists, HaveTheirFullLengthOfDistinctLowerCaseEntries) {
  // Changing a list's length means updating these counts and also the copies of the lists that
  // other tests compare against.
  EXPECT_EQ(voice::STOP_WORDS.size(), 34u);
  EXPECT_EQ(voice::BRITISH_PHRASES.size(), 52u);
  expect_distinct_lower_entries(voice::STOP_WORDS);
  expect_distinct_lower_entries(voice::BRITISH_PHRASES);
  expect_distinct_lower_entries(voice::ASKING_FOR_MORE);
  expect_distinct_lower_entries(voice::NOTHING_ELSE_ALWAYS);
  expect_distinct_lower_entries(voice::NOTHING_ELSE_AFTER_NO);
  expect_distinct_lower_entries(voice::WHOLE_NO_ANSWERS);
  EXPECT_EQ(voice::BRITISH_PHRASES.front(), "daft");
  EXPECT_EQ(voice::BRITISH_PHRASES.back(), "quite right");
  EXPECT_EQ(voice::STOP_WORDS.back(), "are");
}

TEST(VoiceWords, KeepLettersDigitsAndApostrophesLowerCased) {
  struct Case {
    std::string text;
    Strings expected;
  };
  const Case cases[] = {
      {"Hello, World!", {"hello", "world"}},
      {"I\u2019d like it", {"i'd", "like", "it"}},
      {"It's  FINE", {"it's", "fine"}},
      // Only the right single quotation mark counts as an apostrophe.
      {"\u2018quoted\u2019", {"quoted'"}},
      {" -- ... ,  ", {}},
      {"", {}},
      {"Node.js v2.0 in 3 weeks", {"nodejs", "v20", "in", "3", "weeks"}},
      {"one\u00a0two\u3000three\tfour\nfive", {"one", "two", "three", "four", "five"}},
      {"\u00c9COLE Stra\u00dfe CAF\u00c9S", {"\u00e9cole", "stra\u00dfe", "caf\u00e9s"}},
      // Full lower-casing with its context rule: a final capital sigma becomes the final form.
      {"\u039f\u0394\u039f\u03a3", {"\u03bf\u03b4\u03bf\u03c2"}},
      {"great \U0001F44D", {"great"}},
      // Lower-casing can make a word longer than it was.
      {"\u0130\u0130\u0130\u0130\u0130\u0130 ok",
       {"i\u0307i\u0307i\u0307i\u0307i\u0307i\u0307", "ok"}},
      {"caf\xe9 ok", {"caf", "ok"}},
      // A bad lead byte takes no valid character after it along with it.
      {"a\xc0\u00a0b", {"a", "b"}},
      {"caf\xc0\u00e9", {"caf\u00e9"}},
      {"x\xf8\xf0\x9d\x90\x80", {"x\U0001d400"}},
      {"\u0663 apples", {"\u0663", "apples"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(voice::words(c.text), c.expected);
  }
}

// Plain ASCII pieces take a shortcut; a non-ASCII letter in the same piece sends it through ICU.
TEST(VoiceWords, AsciiShortcutAgreesWithTheUnicodeRules) {
  // The range from '!' to '~' holds no space, so the whole string is a single piece. In ASCII
  // order the apostrophe comes first, then digits, capitals and small letters, which is why the
  // alphabet appears twice in the result.
  std::string printable;
  for (char c = '!'; c <= '~'; ++c) printable.push_back(c);
  const Strings plain = voice::words(printable);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0], "'0123456789abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(voice::words(printable + "\u00c9"), Strings{plain[0] + "\u00e9"});
}

TEST(VoiceWords, JoinedFormIgnoresCaseAndPunctuation) {
  EXPECT_EQ(voice::joined("  Nope,   that\u2019s IT. "), "nope that's it");
  EXPECT_EQ(voice::joined("?!"), "");
}

TEST(VoiceSentences, SplitAfterEachMarkAndTrim) {
  struct Case {
    std::string text;
    Strings expected;
  };
  // Every mark closes a sentence, so "..." gives "Wait." and two lone dots. A tail without a mark
  // is still returned as the last sentence, but blank text returns none.
  const Case cases[] = {
      {"Wait... really?", {"Wait.", ".", ".", "really?"}},
      {"Hi there. How are you", {"Hi there.", "How are you"}},
      {"Done!  Next? ", {"Done!", "Next?"}},
      {"Hello.\n\nWhat next?", {"Hello.", "What next?"}},
      {"Caf\u00e9? Oui.\u3000", {"Caf\u00e9?", "Oui."}},
      {"  ?  ", {"?"}},
      {"", {}},
      {" \n ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(voice::sentences(c.text), c.expected);
  }
  EXPECT_FALSE(voice::is_question(voice::sentences("Hi there. How are you").back()));
  EXPECT_TRUE(voice::is_question(voice::sentences("Hi there. How are you?").back()));
}

TEST(VoiceEndsInQuestion, SkipsClosingQuotesAndParenthesesOnly) {
  struct Case {
    std::string text;
    bool expected;
  };
  // Outer white space is trimmed first, then closing marks are skipped, and the character before
  // them decides. Curly quotes are not skipped, and text made only of closing marks has no
  // character left to decide on.
  const Case cases[] = {
      {"Really?\")  ", true},
      {"(Why?)", true},
      {"He asked 'why?'", true},
      {"What now?\n", true},
      {"Really?\u201d", false},
      {"Really?\u2019", false},
      // Space before a closing mark is not trimmed again.
      {"Really? )", false},
      {"Sure.", false},
      {"Is it? Yes.", false},
      {"\")", false},
      {"", false},
      {"  \t", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(voice::ends_in_question(c.text), c.expected);
  }
}

TEST(VoiceSecondQuestion, NeedsAPreviousReplyAndBothEndingInQuestions) {
  struct Case {
    std::optional<std::string_view> previous;
    std::string_view draft;
    bool expected;
  };
  // The parenthesised row ends in a full stop once ")" is skipped, so an earlier question in that
  // reply does not count. An empty previous reply acts like one that asked nothing.
  const Case cases[] = {
      {std::nullopt, "Who is it for?", false},
      {"What is it?", "Who is it for?", true},
      {"What is it? (Take your time.)", "Who is it for?", false},
      {"Nice idea.", "Who is it for?", false},
      {"What is it?", "Noted, thanks.", false},
      {"", "Who is it for?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.draft));
    EXPECT_EQ(voice::second_question_in_a_row(c.previous, c.draft), c.expected);
  }
}

}  // namespace
