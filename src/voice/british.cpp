// British phrasing in a draft, found as whole words.
#include "text/text.hpp"
#include "voice/voice.hpp"

namespace voice {

namespace {

bool is_word_character(char32_t c) {
  return c == U'\'' || text::is_alphanumeric(c);
}

std::u32string widen(std::string_view ascii) {
  return std::u32string(ascii.begin(), ascii.end());
}

bool found_as_words(std::u32string_view text, std::u32string_view phrase) {
  for (std::size_t at = text.find(phrase); at != std::u32string_view::npos;
       at = text.find(phrase, at + phrase.size())) {
    const std::size_t end = at + phrase.size();
    const bool clear_before = at == 0 || !is_word_character(text[at - 1]);
    const bool clear_after = end == text.size() || !is_word_character(text[end]);
    if (clear_before && clear_after) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> british(std::string_view reply) {
  std::u32string lowered = text::decode(text::lower(reply));
  for (char32_t& c : lowered) {
    if (c == U'\u2018' || c == U'\u2019') c = U'\'';
  }
  for (std::string_view phrase : BRITISH_PHRASES) {
    if (found_as_words(lowered, widen(phrase))) return phrase;
  }
  return std::nullopt;
}

}  // namespace voice
