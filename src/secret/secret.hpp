// Hides secret-looking words (API keys, tokens, key blocks) in error texts.
#pragma once

#include <cstddef>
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

// The longest run of a known secret's characters that may show: any longer run is hidden.
inline constexpr std::size_t KNOWN_RUN = 11;

// The text with every stretch that spells more than KNOWN_RUN characters of `known` in a row
// (the whole of a shorter one) replaced by "[hidden]": written as it is, spaced out or split by
// punctuation the secret does not use, percent- or backslash-escaped, or as hexadecimal.
std::string hide_known(std::string_view text, std::string_view known);

}  // namespace secret
