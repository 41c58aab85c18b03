// British phrasing in a draft, found as whole words.
#include "text/text.hpp"
#include "voice/voice.hpp"

namespace voice {

namespace {

bool is_word_character(char32_t c) {
  return c == U'\'' || text::is_alphanumeric(c);
}

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The text is valid UTF-8 (it comes out of lower-casing), so one sequence is one code point.
char32_t code_point_before(std::string_view text, std::size_t at) {
  std::size_t start = at - 1;
  while (start > 0 && is_continuation(text[start])) --start;
  return text::decode(text.substr(start, at - start)).front();
}

char32_t code_point_at(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && is_continuation(text[end])) ++end;
  return text::decode(text.substr(at, end - at)).front();
}

// The phrases are ASCII and ASCII bytes never occur inside a multi-byte sequence, so searching
// bytes finds exactly the occurrences a search by code points would.
bool found_as_words(std::string_view text, std::string_view phrase) {
  for (std::size_t at = text.find(phrase); at != std::string_view::npos;
       at = text.find(phrase, at + phrase.size())) {
    const std::size_t end = at + phrase.size();
    const bool clear_before = at == 0 || !is_word_character(code_point_before(text, at));
    const bool clear_after = end == text.size() || !is_word_character(code_point_at(text, end));
    if (clear_before && clear_after) return true;
  }
  return false;
}

// Lower-cased, with the left and right single quotation marks as the ASCII apostrophe.
std::string folded(std::string_view reply) {
  const std::string lowered = text::lower(reply);
  std::string result;
  result.reserve(lowered.size());
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    if (lowered.compare(i, 3, "\u2018") == 0 || lowered.compare(i, 3, "\u2019") == 0) {
      result.push_back('\'');
      i += 2;
    } else {
      result.push_back(lowered[i]);
    }
  }
  return result;
}

}  // namespace

std::optional<std::string_view> british(std::string_view reply) {
  const std::string text = folded(reply);
  for (std::string_view phrase : BRITISH_PHRASES) {
    if (found_as_words(text, phrase)) return phrase;
  }
  return std::nullopt;
}

}  // namespace voice
