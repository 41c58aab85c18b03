// Hides secret-looking words (API keys, tokens, key blocks) in error texts.
#pragma once

#include <string>
#include <string_view>

namespace secret {

inline constexpr std::string_view HIDDEN = "[hidden]";

// Whether one word (a run of ASCII letters, digits, '-' and '_') looks secret.
bool secret_word(std::string_view word);

// Whether the text holds a PEM begin boundary or any secret-looking word.
bool looks_secret(std::string_view text);

// The text with each secret-looking word replaced by "[hidden]"; everything else as it was.
std::string redact(std::string_view text);

}  // namespace secret
