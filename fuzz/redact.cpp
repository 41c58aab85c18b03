// Secret redaction of error texts: nothing secret-looking stays, nothing else changes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.hpp"

namespace {

bool word_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
         c == '_';
}

// The rule as it reads, one word at a time: the fast scan must give exactly this.
std::string redact_word_by_word(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (!word_char(text[i])) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && word_char(text[end])) ++end;
    const std::string_view word = text.substr(i, end - i);
    if (secret::secret_word(word)) {
      out += secret::HIDDEN;
    } else {
      out += word;
    }
    i = end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string redacted = secret::redact(text);
  if (!secret::looks_secret(text)) {
    fuzz::require(redacted == text, "a text without secrets is left exactly as it was");
  }
  fuzz::require(!secret::looks_secret(redacted), "nothing secret-looking is left");
  fuzz::require(secret::redact(redacted) == redacted, "redacting twice changes nothing more");
  fuzz::require(redacted == redact_word_by_word(text),
                "every secret word, and only those, is hidden");
  return 0;
}
