// Whether the interviewer asked for more, and whether the person said there is nothing more.
#include <algorithm>

#include "voice/forms.hpp"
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
  std::optional<std::string> question;
  std::string words;
  forms::any_question(text, [&](std::string_view sentence) {
    words.clear();
    forms::append(words, sentence, forms::Keep::words);
    // No phrase starts with a space, so the leading one cannot make a match.
    if (!contains_any(words, ASKING_FOR_MORE)) return false;
    question.emplace(sentence);
    return true;
  });
  return question;
}

bool says_nothing_else(std::string_view text, bool asked) {
  const std::string m = joined(text);
  const std::string_view first = std::string_view(m).substr(0, m.find(' '));
  const bool starts_with_no = first == "no" || first == "nope";

  if (contains_any(m, NOTHING_ELSE_ALWAYS)) return true;
  if (!asked && !starts_with_no) return false;
  if (contains_any(m, NOTHING_ELSE_AFTER_NO)) return true;
  return asked && std::ranges::find(WHOLE_NO_ANSWERS, m) != WHOLE_NO_ANSWERS.end();
}

}  // namespace voice
