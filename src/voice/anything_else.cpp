// Whether the interviewer asked for more, and whether the person said there is nothing more.
#include <algorithm>

#include "voice/forms.hpp"
#include "voice/voice.hpp"

namespace voice {

namespace {

// Phrases are matched as whole words of the spaced form " w1 w2 ... ": a bare substring would
// read "that's always" as "that's all" and "anything elsewhere" as "anything else".
template <std::size_t N>
bool holds_any(std::string_view spaced, const std::array<std::string_view, N>& phrases) {
  return std::ranges::any_of(phrases, [&](std::string_view phrase) {
    for (std::size_t at = spaced.find(phrase); at != std::string_view::npos;
         at = spaced.find(phrase, at + 1)) {
      const std::size_t end = at + phrase.size();
      if (at > 0 && spaced[at - 1] == ' ' && end < spaced.size() && spaced[end] == ' ') {
        return true;
      }
    }
    return false;
  });
}

}  // namespace

std::optional<std::string> anything_else_question(std::string_view text) {
  std::optional<std::string> question;
  std::string spaced;
  forms::any_question(text, [&](std::string_view sentence) {
    spaced.clear();
    forms::append(spaced, sentence, forms::Scope::words);
    spaced.push_back(' ');
    if (!holds_any(spaced, ASKING_FOR_MORE)) return false;
    question.emplace(sentence);
    return true;
  });
  return question;
}

bool says_nothing_else(std::string_view text, bool asked) {
  std::string spaced;
  forms::append(spaced, text, forms::Scope::words);
  spaced.push_back(' ');
  // The joined form: the words with single spaces between them.
  const std::string_view m =
      spaced.size() > 1 ? std::string_view(spaced).substr(1, spaced.size() - 2) : "";
  const std::string_view first = m.substr(0, m.find(' '));
  const bool starts_with_no = first == "no" || first == "nope";

  if (holds_any(spaced, NOTHING_ELSE_ALWAYS)) return true;
  if (!asked && !starts_with_no) return false;
  if (holds_any(spaced, NOTHING_ELSE_AFTER_NO)) return true;
  return asked && std::ranges::find(WHOLE_NO_ANSWERS, m) != WHOLE_NO_ANSWERS.end();
}

}  // namespace voice
