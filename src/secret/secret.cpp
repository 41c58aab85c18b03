#include "secret/secret.hpp"

#include <array>
#include <cstddef>

namespace secret {

namespace {

// Opens an RFC 7468 block; hyphens and letters are word characters, so it sits inside one word.
constexpr std::string_view PEM_BEGIN = "-----BEGIN";

// Words shorter than this never look secret; only the generic rule looks at longer ones.
constexpr std::size_t SHORTEST = 3;
constexpr std::size_t GENERIC_LENGTH = 32;

struct TokenKind {
  std::string_view prefix;
  std::size_t minimum;
};

// Each prefix as the vendor documents it.
constexpr std::array KINDS{
    // OpenAI API reference, "Authentication" and the API keys page: secret keys show as "sk-...".
    TokenKind{"sk-", 15},
    // Stripe docs, "API keys" (docs.stripe.com/keys): secret and restricted keys, live and test.
    TokenKind{"sk_live_", 20},
    TokenKind{"sk_test_", 20},
    TokenKind{"rk_live_", 20},
    TokenKind{"rk_test_", 20},
    // GitHub changelog 2021-03-31, "Authentication token format updates": personal access,
    // OAuth access, user-to-server and server-to-server tokens.
    TokenKind{"ghp_", 16},
    TokenKind{"gho_", 16},
    TokenKind{"ghs_", 16},
    TokenKind{"ghu_", 16},
    // GitHub docs, "Managing your personal access tokens": fine-grained tokens.
    TokenKind{"github_pat_", 23},
    // GitLab docs, "Account and limit settings", personal access token prefix.
    TokenKind{"glpat-", 18},
    // Slack API docs, "Tokens": bot, user and app-level tokens.
    TokenKind{"xoxb-", 17},
    TokenKind{"xoxp-", 17},
    TokenKind{"xapp-", 17},
    // AWS STS API reference, GetAccessKeyInfo, and IAM User Guide, "IAM identifiers":
    // long-term and temporary access key IDs.
    TokenKind{"AKIA", 16},
    TokenKind{"ASIA", 16},
    // Google Cloud docs, "Manage API keys": the key string starts "AIza".
    TokenKind{"AIza", 16},
};

// Bit flags per byte: a word character, and which class of the generic rule it counts for.
enum : unsigned char { WORD = 1, DIGIT = 2, UPPER = 4, LOWER = 8 };

constexpr std::array<unsigned char, 256> CLASSES = [] {
  std::array<unsigned char, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = WORD | DIGIT;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = WORD | UPPER;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = WORD | LOWER;
  table['-'] = WORD;
  table['_'] = WORD;
  return table;
}();

unsigned char class_of(char c) {
  return CLASSES[static_cast<unsigned char>(c)];
}
bool word_char(char c) {
  return (class_of(c) & WORD) != 0;
}

// Calls found(begin, size) for each word until it returns true; says whether one did.
template <class Found>
bool each_word(std::string_view text, Found found) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    while (p < end && !word_char(*p)) ++p;
    const char* start = p;
    while (p < end && word_char(*p)) ++p;
    if (p > start && found(start, static_cast<std::size_t>(p - start))) return true;
  }
  return false;
}

}  // namespace

bool secret_word(std::string_view word) {
  if (word.size() >= PEM_BEGIN.size() && word.find(PEM_BEGIN) != std::string_view::npos) {
    return true;
  }
  if (word.size() < SHORTEST) return false;
  for (const auto& kind : KINDS) {
    if (word.size() >= kind.minimum && word.starts_with(kind.prefix)) return true;
  }
  if (word.size() < GENERIC_LENGTH) return false;
  unsigned char seen = 0;
  for (char c : word) seen |= class_of(c);
  constexpr unsigned char ALL = DIGIT | UPPER | LOWER;
  return (seen & ALL) == ALL;
}

bool looks_secret(std::string_view text) {
  // The begin boundary is always inside a word, so checking words covers it.
  return each_word(text, [](const char* begin, std::size_t size) {
    return secret_word(std::string_view(begin, size));
  });
}

std::string redact(std::string_view text) {
  std::string out;
  std::size_t copied = 0;  // text before this offset is already in out
  each_word(text, [&](const char* begin, std::size_t size) {
    if (!secret_word(std::string_view(begin, size))) return false;
    const auto at = static_cast<std::size_t>(begin - text.data());
    if (copied == 0 && out.empty()) out.reserve(text.size());
    out.append(text, copied, at - copied);
    out += HIDDEN;
    copied = at + size;
    return false;
  });
  if (copied == 0 && out.empty()) return std::string(text);
  out.append(text, copied);
  return out;
}

}  // namespace secret
