#include "secret/secret.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace secret {

namespace {

// Opens an RFC 7468 block; hyphens and letters are word characters, so it sits inside one word.
constexpr std::string_view PEM_BEGIN = "-----BEGIN";

// Only the generic rule looks at words this long or longer.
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

constexpr std::size_t SHORTEST_TOKEN = [] {
  std::size_t shortest = GENERIC_LENGTH;
  for (const auto& kind : KINDS) shortest = std::min(shortest, kind.minimum);
  return shortest;
}();
// No word shorter than the begin boundary can look secret.
static_assert(PEM_BEGIN.size() <= SHORTEST_TOKEN);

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

// Calls found(begin, size) for each word long enough to look secret, until it returns true;
// says whether one did. Shorter words never look secret, and counting the run without a branch
// per word boundary keeps the scan of ordinary prose quick.
template <class Found>
bool each_candidate(std::string_view text, Found found) {
  const char* const t = text.data();
  const std::size_t n = text.size();
  std::size_t run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    run = word_char(t[i]) ? run + 1 : 0;
    if (run == PEM_BEGIN.size()) [[unlikely]] {
      const std::size_t start = i + 1 - run;
      std::size_t end = i + 1;
      while (end < n && word_char(t[end])) ++end;
      if (found(t + start, end - start)) return true;
      i = end;  // a separator or the end, so the next run starts after it
      run = 0;
    }
  }
  return false;
}

}  // namespace

bool secret_word(std::string_view word) {
  // Most words of prose are shorter than any check needs; leaving early keeps redact fast.
  if (word.size() < PEM_BEGIN.size()) return false;
  if (word.find(PEM_BEGIN) != std::string_view::npos) return true;
  if (word.size() < SHORTEST_TOKEN) return false;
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
  return each_candidate(text, [](const char* begin, std::size_t size) {
    return secret_word(std::string_view(begin, size));
  });
}

std::string redact(std::string_view text) {
  std::string out;
  std::size_t copied = 0;  // text before this offset is already in out
  each_candidate(text, [&](const char* begin, std::size_t size) {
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
