#include "secret/secret.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace {

// Small letters and digits only, so the generic rule never decides for a token built from it.
std::string token(std::string_view prefix, std::size_t length) {
  constexpr std::string_view FILL = "k3j9x2m7q4w8z1v5r6t0";
  std::string out(prefix);
  for (std::size_t i = 0; out.size() < length; ++i) out += FILL[i % FILL.size()];
  return out;
}

std::string swap_case(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
  }
  return out;
}

struct Kind {
  std::string_view prefix;
  std::size_t minimum;
};

const Kind KINDS[] = {
    {"sk-", 15},    {"sk_live_", 20}, {"sk_test_", 20}, {"rk_live_", 20}, {"rk_test_", 20},
    {"ghp_", 16},   {"gho_", 16},     {"ghs_", 16},     {"ghu_", 16},     {"github_pat_", 23},
    {"glpat-", 18}, {"xoxb-", 17},    {"xoxp-", 17},    {"xapp-", 17},    {"AKIA", 16},
    {"ASIA", 16},   {"AIza", 16},
};

TEST(SecretWord, EachKnownKindFromItsMinimumLength) {
  for (const auto& [prefix, minimum] : KINDS) {
    const auto at_minimum = token(prefix, minimum);
    const auto one_short = token(prefix, minimum - 1);
    EXPECT_TRUE(secret::secret_word(at_minimum)) << at_minimum;
    EXPECT_FALSE(secret::secret_word(one_short)) << one_short;
    EXPECT_TRUE(secret::secret_word(token(prefix, minimum + 40))) << prefix;

    EXPECT_EQ(secret::redact("key " + at_minimum + "."), "key [hidden].");
    EXPECT_EQ(secret::redact("key " + one_short + "."), "key " + one_short + ".");
  }
}

TEST(SecretWord, PrefixesMatchOnlyInTheirOwnCase) {
  for (const auto& [prefix, minimum] : KINDS) {
    const auto swapped = swap_case(prefix);
    EXPECT_FALSE(secret::secret_word(token(swapped, minimum))) << swapped;
    EXPECT_FALSE(secret::secret_word(token(swapped, 31))) << swapped;
  }
  // Long enough and mixing all three classes, the generic rule still applies.
  EXPECT_TRUE(secret::secret_word(token("SK-", 32)));
  EXPECT_TRUE(secret::secret_word(token("Ghp_", 32)));
  // A prefix in the middle of a word does not count.
  EXPECT_FALSE(secret::secret_word(token("my-sk-", 20)));
}

TEST(SecretWord, GenericRuleNeedsThirtyTwoCharactersOfMixedClasses) {
  struct Case {
    std::string_view word;
    bool expected;
  };
  const Case cases[] = {
      {"aB3dE6gH9jK2mN5pQ8sT1vW4yZ7bC0e", false},  // 31
      {"aB3dE6gH9jK2mN5pQ8sT1vW4yZ7bC0eF", true},  // 32
      {"a-B_3d-E_6g-H_9j-K_2m-N_5p-Q_8s-T", true},
      // A hex digest has no capital letter.
      {"da39a3ee5e6b4b0d3255bfef95601890afd80709", false},
      {"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", false},
      // Preview and session IDs: 32 small hexadecimal characters.
      {"9f86d081884c7d659a2feaa0c55ad015", false},
      {"123e4567-e89b-12d3-a456-426614174000", false},
      {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJ", false},  // no digit
      {"0123456789abcdefghijklmnopqrstuvwxyz", false},  // no capital
      {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", false},  // no small letter
      {"--------------------------------Aa1", true},
      {"", false},
      {"ab", false},
  };
  for (const auto& [word, expected] : cases) {
    EXPECT_EQ(secret::secret_word(word), expected) << word;
  }
}

TEST(SecretWord, PemBeginBoundaryAnywhereInTheWord) {
  struct Case {
    std::string_view word;
    bool expected;
  };
  const Case cases[] = {
      {"-----BEGIN", true},  {"x-----BEGIN_y", true}, {"------BEGIN", true}, {"----BEGIN", false},
      {"-----Begin", false}, {"-----BEGI", false},    {"-----END", false},   {"KEY-----", false},
  };
  for (const auto& [word, expected] : cases) {
    EXPECT_EQ(secret::secret_word(word), expected) << word;
  }
}

struct RedactCase {
  std::string_view name;
  std::string_view in;
  std::string_view out;
};

const RedactCase REDACT_CASES[] = {
    {"alone", "sk-abcdefghijklmnop", "[hidden]"},
    {"in a url query",
     "GET https://api.example.com/v1/items?key=AIzaSyD4x9Qm2LpT7vW1bN8cR5kH3jF6gE0aZ1y&page=2 "
     "failed",
     "GET https://api.example.com/v1/items?key=[hidden]&page=2 failed"},
    {"in a url's user part", "https://oauth2:glpat-abcdefghijkl12345678@gitlab.example.com/a.git",
     "https://oauth2:[hidden]@gitlab.example.com/a.git"},
    {"after an equals sign", "auth failed: token=ghp_16CharsAreEnough, retry",
     "auth failed: token=[hidden], retry"},
    {"between double quotes", R"({"error":"bad key","key":"sk_live_4eC39HqLyjWDarjtT1zdp7dc"})",
     R"({"error":"bad key","key":"[hidden]"})"},
    {"between single quotes", "header 'Authorization: Bearer xoxb-1234-5678-abcdefgh' refused",
     "header 'Authorization: Bearer [hidden]' refused"},
    {"several on a line",
     "github_pat_11ABCDEFG0abcdefghijkl and ASIAY34FZKBOKMUTVV7A\nAKIAIOSFODNN7EXAMPLE",
     "[hidden] and [hidden]\n[hidden]"},
    {"next to non-ascii", "clé:sk-abcdefghijklmnop—fin", "clé:[hidden]—fin"},
    {"generic random key", "X-Api-Key: aB3dE6gH9jK2mN5pQ8sT1vW4yZ7bC0eF;", "X-Api-Key: [hidden];"},
    {"whole word only", "ghp_abcdefghijklmnop-and-more.txt", "[hidden].txt"},
    {"pem block",
     "-----BEGIN OPENSSH PRIVATE KEY-----\n"
     "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
     "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC/abc+MIIEpAIBAAKCAQEAx4UbaDzY5x\n"
     "QyNTUxOQ==\n"
     "-----END OPENSSH PRIVATE KEY-----\n",
     "[hidden] OPENSSH PRIVATE KEY-----\n"
     "[hidden]\n"
     "[hidden]/abc+MIIEpAIBAAKCAQEAx4UbaDzY5x\n"
     "QyNTUxOQ==\n"
     "-----END OPENSSH PRIVATE KEY-----\n"},
    {"e-mail address", "write to jane.doe-smith@example.co.uk",
     "write to jane.doe-smith@example.co.uk"},
    {"path", "/Users/jane/Library/Application Support/Orrin Preview/preview-settings.json",
     "/Users/jane/Library/Application Support/Orrin Preview/preview-settings.json"},
    {"digest and ids",
     "sha1 da39a3ee5e6b4b0d3255bfef95601890afd80709 mac 9f86d081884c7d659a2feaa0c55ad015",
     "sha1 da39a3ee5e6b4b0d3255bfef95601890afd80709 mac 9f86d081884c7d659a2feaa0c55ad015"},
    {"prefix in another case", "SK-abcdefghijklmn akiaiosfodnn7example",
     "SK-abcdefghijklmn akiaiosfodnn7example"},
    {"empty", "", ""},
};

TEST(Redact, ReplacesSecretWordsAndKeepsEverythingElse) {
  for (const auto& c : REDACT_CASES) {
    EXPECT_EQ(secret::redact(c.in), c.out) << c.name;
    EXPECT_EQ(secret::looks_secret(c.in), c.in != c.out) << c.name;
  }
}

TEST(Redact, IsIdempotent) {
  for (const auto& c : REDACT_CASES) {
    const auto once = secret::redact(c.in);
    EXPECT_EQ(secret::redact(once), once) << c.name;
    EXPECT_FALSE(secret::looks_secret(once)) << c.name;
  }
}

TEST(Redact, CleanTextComesBackByteForByte) {
  const std::string_view clean[] = {
      "Ligne un\r\nZωή — 東京の夜 😀\n\ttabs\tand  spaces  \n",
      // Invalid UTF-8 is not this module's business: it passes through untouched.
      "raw \xFF\xFE bytes \xC3 and \x80 more",
      "curl: (6) Could not resolve host: api.orrinapp.com",
      "hidden [hidden] is no secret",
      std::string_view("nul\0inside", 10),
  };
  for (const auto text : clean) {
    EXPECT_FALSE(secret::looks_secret(text)) << text;
    const auto out = secret::redact(text);
    EXPECT_EQ(out.size(), text.size());
    EXPECT_EQ(out, text);
  }
}

TEST(LooksSecret, FindsABeginBoundaryOrASecretWord) {
  struct Case {
    std::string_view text;
    bool expected;
  };
  const Case cases[] = {
      {"-----BEGIN CERTIFICATE-----", true},
      {"see -----BEGIN", true},
      {"----- BEGIN", false},
      {"Bearer ghu_abcdefghijkl", true},
      {"Bearer ghu_abcdefghijk", false},
      {"nothing here", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(secret::looks_secret(text), expected) << text;
  }
}

}  // namespace

// The engine's key as it might come back from a model: what is hidden, and what is left.
TEST(HideKnown, EachShapeOfTheSecretAndOnlyIt) {
  const std::string key = "my.key-0123456789abcdefXYZ";
  struct Case {
    std::string text;
    std::string hidden;
  };
  const Case cases[] = {
      {"key " + key + " end", "key [hidden] end"},
      {"twelve 0123456789ab in a row", "twelve [hidden] in a row"},
      {"eleven 0123456789a stays", "eleven 0123456789a stays"},
      {"spaced 0 1 2 3 4 5 6 7 8 9 a b out", "spaced [hidden] out"},
      // The key's own punctuation is part of it, not a spacer.
      {"my key 0123456789", "my key 0123456789"},
      {"percent %6D%79%2E%6B%65%79%2D%30%31%32%33%34 done", "percent [hidden] done"},
      {"backslash \\x30\\x31\\x32\\x33\\x34\\x35\\x36\\x37\\x38\\x39\\x61\\x62 done",
       "backslash [hidden] done"},
      {"JSON \\u0030\\u0031\\u0032\\u0033\\u0034\\u0035\\u0036\\u0037\\u0038\\u0039\\u0061\\u0062",
       "JSON [hidden]"},
      {"hex 303132333435363738396162 and 30 31 32 33 34 35 36 37 38 39 61 62.",
       "hex [hidden] and [hidden]."},
      {"odd hex a303132333435363738396162", "odd hex a[hidden]"},
      {"two " + key + " and " + key, "two [hidden] and [hidden]"},
      {"plain words and ünïcödé stay", "plain words and ünïcödé stay"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(secret::hide_known(c.text, key), c.hidden);
    EXPECT_EQ(secret::hide_known(c.hidden, key), c.hidden);
  }
  // A secret shorter than a run is hidden only whole.
  EXPECT_EQ(secret::hide_known("pin 1234 and 123", "1234"), "pin [hidden] and 123");
  EXPECT_EQ(secret::hide_known("anything", ""), "anything");
}
