// Words, sentences and question endings that every check is built on.
#include <algorithm>

#include "text/text.hpp"
#include "voice/voice.hpp"

namespace voice {

namespace {

constexpr char32_t RIGHT_SINGLE_QUOTE = U'\u2019';

bool is_ascii(std::string_view piece) {
  return std::ranges::all_of(piece, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_ascii_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Most replies are plain ASCII; for it the Unicode rules reduce to these, without ICU.
std::string ascii_word(std::string_view piece) {
  std::string word;
  word.reserve(piece.size());
  for (char c : piece) {
    if (c == '\'' || is_ascii_alphanumeric(c)) {
      word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
  }
  return word;
}

std::string unicode_word(std::string_view piece) {
  std::u32string kept;
  for (char32_t c : text::decode(piece)) {
    if (c == '\'' || c == RIGHT_SINGLE_QUOTE) {
      kept.push_back(U'\'');
    } else if (text::is_alphanumeric(c)) {
      kept.push_back(c);
    }
  }
  if (kept.empty()) return {};
  return text::lower(text::encode(kept));
}

}  // namespace

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> result;
  for (std::string_view piece : text::split_spaces(text)) {
    std::string word = is_ascii(piece) ? ascii_word(piece) : unicode_word(piece);
    if (!word.empty()) result.push_back(std::move(word));
  }
  return result;
}

std::string joined(std::string_view text) {
  std::string result;
  for (const std::string& word : words(text)) {
    if (!result.empty()) result.push_back(' ');
    result += word;
  }
  return result;
}

// The marks are ASCII, and no byte of a multi-byte UTF-8 sequence is, so walking bytes is exact.
std::vector<std::string> sentences(std::string_view text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' || c == '!' || c == '?') {
      result.emplace_back(text::trim(text.substr(start, i + 1 - start)));
      start = i + 1;
    }
  }
  std::string_view rest = text::trim(text.substr(start));
  if (!rest.empty()) result.emplace_back(rest);
  return result;
}

bool is_question(std::string_view sentence) {
  return !sentence.empty() && sentence.back() == '?';
}

bool ends_in_question(std::string_view text) {
  std::string_view rest = text::trim_end(text);
  // Closing marks are skipped one by one, but space before them is not trimmed again.
  while (!rest.empty() && (rest.back() == '"' || rest.back() == '\'' || rest.back() == ')')) {
    rest.remove_suffix(1);
  }
  return is_question(rest);
}

bool second_question_in_a_row(std::optional<std::string_view> previous, std::string_view draft) {
  return previous && ends_in_question(*previous) && ends_in_question(draft);
}

}  // namespace voice
