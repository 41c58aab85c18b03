// Whether the interviewer asked for more, and whether the person said there is nothing more.
#include <algorithm>

#include "voice/voice.hpp"

namespace voice {

namespace {

template <std::size_t N>
bool contains_any(std::string_view haystack, const std::array<std::string_view, N>& phrases) {
  return std::ranges::any_of(phrases, [&](std::string_view phrase) {
    return haystack.find(phrase) != std::string_view::npos;
  });
}

}  // namespace

std::optional<std::string> anything_else_question(std::string_view text) {
  for (std::string& sentence : sentences(text)) {
    if (is_question(sentence) && contains_any(joined(sentence), ASKING_FOR_MORE)) {
      return std::move(sentence);
    }
  }
  return std::nullopt;
}

bool says_nothing_else(std::string_view text, bool asked) {
  const std::vector<std::string> list = words(text);
  std::string m;
  for (const std::string& word : list) {
    if (!m.empty()) m.push_back(' ');
    m += word;
  }
  const bool starts_with_no = !list.empty() && (list.front() == "no" || list.front() == "nope");

  if (contains_any(m, NOTHING_ELSE_ALWAYS)) return true;
  if (!asked && !starts_with_no) return false;
  if (contains_any(m, NOTHING_ELSE_AFTER_NO)) return true;
  return asked && std::ranges::find(WHOLE_NO_ANSWERS, m) != WHOLE_NO_ANSWERS.end();
}

}  // namespace voice
