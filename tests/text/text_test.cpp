#include "text/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

struct CodePointCase {
  char32_t c;
  bool expected;
};

TEST(Text, WhiteSpaceIsTheUnicodeProperty) {
  const CodePointCase cases[] = {
      {U' ', true},
      {U'\t', true},
      {U'\n', true},
      {U'\v', true},
      {U'\f', true},
      {U'\r', true},
      {U'\u0085', true},
      {U'\u00A0', true},
      {U'\u1680', true},
      {U'\u2003', true},
      {U'\u200A', true},
      {U'\u2028', true},
      {U'\u2029', true},
      {U'\u202F', true},
      {U'\u205F', true},
      {U'\u3000', true},
      // Not White_Space, though some libraries treat them as blanks.
      {U'\u200B', false},
      {U'\uFEFF', false},
      {U'\u001C', false},
      {U'\u180E', false},
      {U'a', false},
      {U'_', false},
      {0xD800, false},
      {0x110000, false},
  };
  for (const auto& [c, expected] : cases) {
    EXPECT_EQ(text::is_space(c), expected) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Text, AlphanumericIsAlphabeticOrANumber) {
  const CodePointCase cases[] = {
      {U'a', true},       {U'Z', true},       {U'7', true},           {U'\u00E9', true},  // é
      {U'\u0416', true},                                                                  // Ж
      {U'\u4E2D', true},                                                                  // 中
      {U'\u0663', true},  // Arabic-Indic three (Nd)
      {U'\u2163', true},  // Roman numeral four (Nl)
      {U'\u00BD', true},  // one half (No)
      {U'\u00B2', true},  // superscript two (No)
      {U'\u0345', true},  // combining ypogegrammeni: Alphabetic though a mark
      {U'-', false},      {U'_', false},      {U' ', false},          {U'.', false},
      {U'\u00A0', false}, {U'\u0301', false}, {U'\U0001F600', false}, {0xDC00, false},
      {0x110000, false},
  };
  for (const auto& [c, expected] : cases) {
    EXPECT_EQ(text::is_alphanumeric(c), expected) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceAtTheEnds) {
  struct Case {
    std::string_view in, both, start, end;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {"plain", "plain", "plain", "plain"},
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\u00A0Anna\u00A0", "Anna", "Anna\u00A0", "\u00A0Anna"},
      {"\u2003\u3000Ζωή\u3000\u2003", "Ζωή", "Ζωή\u3000\u2003", "\u2003\u3000Ζωή"},
      {"\t\r\n x \n", "x", "x \n", "\t\r\n x"},
      {"\u3000 \u00A0", "", "", ""},
      // Inner white space stays, whatever kind it is.
      {" a\u3000\u00A0b ", "a\u3000\u00A0b", "a\u3000\u00A0b ", " a\u3000\u00A0b"},
      // A zero-width space is not white space, so it is kept.
      {"\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B"},
      // Invalid bytes are not white space and stay where they are.
      {" \xC3 ", "\xC3", "\xC3 ", " \xC3"},
      {"\xE3\x80 x", "\xE3\x80 x", "\xE3\x80 x", "\xE3\x80 x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::trim(c.in), c.both) << c.in;
    EXPECT_EQ(text::trim_start(c.in), c.start) << c.in;
    EXPECT_EQ(text::trim_end(c.in), c.end) << c.in;
    EXPECT_EQ(text::blank(c.in), c.both.empty()) << c.in;
  }
}

TEST(Text, TrimReturnsAViewIntoTheInput) {
  const std::string s = "\u3000name ";
  const auto trimmed = text::trim(s);
  EXPECT_EQ(trimmed.data(), s.data() + 3);
  EXPECT_EQ(trimmed.size(), 4u);
}

TEST(Text, SplitSpacesGivesThePiecesBetweenRuns) {
  struct Case {
    std::string_view in;
    std::vector<std::string_view> pieces;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" \u00A0\u3000 ", {}},
      {"one", {"one"}},
      {"  Mary\u00A0Jane \u2003 Watson\u3000", {"Mary", "Jane", "Watson"}},
      {"a\tb\nc\u2028d", {"a", "b", "c", "d"}},
      {"x\u200By z", {"x\u200By", "z"}},
      {"\xFF \xC3", {"\xFF", "\xC3"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::split_spaces(c.in), c.pieces) << c.in;
  }
}

TEST(Text, LowerIsFullUnicodeLowerCasing) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"HeLLo, World 42", "hello, world 42"},
      // Final sigma: a capital sigma ending a word becomes ς, elsewhere σ.
      {"ΟΔΟΣ", "οδος"},
      {"ΟΔΥΣΣΕΥΣ", "οδυσσευς"},
      {"ΣΑΣ ΣΟΥ.", "σας σου."},
      {"Σ", "σ"},
      // The apostrophe is case-ignorable, so the first sigma still has a letter after it.
      {"ΑΣ'Σ", "ασ'ς"},
      // Full mappings can change the length; the root locale keeps the dot of İ.
      {"İstanbul", "i\u0307stanbul"},
      {"\u1E9E", "ß"},
      {"ÀÉÎÕÜ ЖИЗНЬ", "àéîõü жизнь"},
      // The machine's language never matters: I is always i.
      {"DIŞ", "diş"},
      {"ß", "ß"},
      // Invalid input is lowered as U+FFFD, never dropped.
      {"A\xC3Z", "a\uFFFDz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::lower(c.in), c.out) << c.in;
  }
}

TEST(Text, DecodeReplacesInvalidSequencesWithReplacementCharacter) {
  struct Case {
    std::string_view in;
    std::u32string out;
  };
  const std::vector<Case> cases = {
      {"", U""},
      {"a€😀", U"a€😀"},
      {"\x80", U"\uFFFD"},                                // lone continuation byte
      {"\xC3", U"\uFFFD"},                                // cut off at the end
      {"\xC3(", U"\uFFFD("},                              // lead without its continuation
      {"\xE2\x82x", U"\uFFFDx"},                          // one mark for one cut sequence
      {"\xF0\x9F\x98", U"\uFFFD"},                        // a cut four-byte sequence
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong form of '/'
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xFE\xFF", U"\uFFFD\uFFFD"},
      {"ok\xFFok", U"ok\uFFFDok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::decode(c.in), c.out) << c.in;
    EXPECT_EQ(text::length(c.in), c.out.size()) << c.in;
    EXPECT_EQ(text::valid_utf8(c.in), text::encode(c.out)) << c.in;
  }
}

TEST(Text, EncodeWritesUtf8AndReplacesNonScalars) {
  EXPECT_EQ(text::encode(U"Zoë 中 😀"), "Zoë 中 😀");
  EXPECT_EQ(text::encode(U'\u00A0'), "\xC2\xA0");
  EXPECT_EQ(text::encode(U'\U0010FFFF'), "\xF4\x8F\xBF\xBF");
  EXPECT_EQ(text::encode(char32_t{0xD800}), "\uFFFD");
  EXPECT_EQ(text::encode(char32_t{0x110000}), "\uFFFD");
  const std::u32string mixed{U'a', char32_t{0xDFFF}, U'b'};
  EXPECT_EQ(text::encode(mixed), "a\uFFFDb");
}

TEST(Text, ValidUtf8KeepsValidTextByteForByte) {
  const std::string_view valid = "Ligne 1\nΖωή — 東京 😀\r\n";
  EXPECT_EQ(text::valid_utf8(valid), valid);
  EXPECT_EQ(text::valid_utf8("caf\xC3\xA9\xC3"), "café\uFFFD");
}

TEST(Text, WithoutControlsKeepsLineBreaksTabsAndEverythingPrintable) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"plain \u00e9 \u65e5 \U0001F600", "plain \u00e9 \u65e5 \U0001F600"},
      {"a\nb\tc", "a\nb\tc"},
      {"\x1b[31mred\x1b[0m", "red"},
      {"\x1b[38;5;196mx\x1b[?25l", "x"},
      {"\x1b]0;owned\x07title", "title"},
      {"\x1b]8;;https://x.example\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"\xC2\x9D"
       "2;t\xC2\x9C"
       "ok",
       "ok"},
      {"\x1b]0;left open\nnext line", "\nnext line"},
      {"\x1bPq#0\x1b\\dcs", "dcs"},
      {"esc\x1b(Bcharset\x1b"
       "c",
       "esccharset"},
      {"lone\x1b", "lone"},
      {"\x1b\x1b[1mbold", "bold"},
      {"bell\x07 cr\r del\x7f", "bell cr del"},
      {std::string_view("nul\0byte", 8), "nulbyte"},
      {"c1\xC2\x80\xC2\x9B"
       "2J",
       "c1"},
      {"nbsp\xC2\xA0kept", "nbsp\xC2\xA0kept"},  // U+00A0 is no control
      {"\xC2", "\xC2"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::without_controls(c.in), c.out) << c.in;
}

TEST(Text, LengthCountsScalarValues) {
  struct Case {
    std::string_view in;
    std::size_t length;
  };
  const Case cases[] = {
      {"", 0},       {"abc", 3},
      {"é", 1},      {"e\u0301", 2},      // a combining mark is a character of its own
      {"😀", 1},      {"👩‍💻", 3},  // woman, zero-width joiner, laptop
      {"中文字", 3}, {"\u00A0\u3000", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::length(c.in), c.length) << c.in;
  }
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "名";
  EXPECT_EQ(text::length(forty), 40u);
  EXPECT_EQ(text::length(forty + "x"), 41u);
}

}  // namespace
