// One pass over a text that yields its words, or the words of some of its sentences.
#pragma once

#include <string>
#include <string_view>

#include "text/text.hpp"

namespace voice::forms {

enum class Scope {
  // Every word; full stops and the like are dropped like any other punctuation.
  words,
  // The words of each sentence that is not a question, each sentence closed by " \n".
  statements,
  // The same for the sentences that are questions.
  questions,
};

// Appends " w1 w2 ..." to out. Words never hold white space, so in the two sentence forms a
// match of " a b c d " is always four consecutive words of one sentence.
void append(std::string& out, std::string_view text, Scope scope);

// Calls found(sentence) for each trimmed sentence in order, until it returns true; whether it did.
template <typename Found>
bool any_sentence(std::string_view text, Found&& found) {
  std::size_t start = 0;
  // The marks are ASCII, and no byte of a multi-byte UTF-8 sequence is, so walking bytes is exact.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' || c == '!' || c == '?') {
      if (found(text::trim(text.substr(start, i + 1 - start)))) return true;
      start = i + 1;
    }
  }
  const std::string_view rest = text::trim(text.substr(start));
  return !rest.empty() && found(rest);
}

// The same for the sentences that are questions: each ends at a question mark, so only those
// stretches are looked at.
template <typename Found>
bool any_question(std::string_view text, Found&& found) {
  std::size_t after_last = 0;
  for (std::size_t q = text.find('?'); q != std::string_view::npos; q = text.find('?', q + 1)) {
    std::size_t start = q;
    while (start > after_last && text[start - 1] != '.' && text[start - 1] != '!') --start;
    if (found(text::trim(text.substr(start, q + 1 - start)))) return true;
    after_last = q + 1;
  }
  return false;
}

}  // namespace voice::forms
