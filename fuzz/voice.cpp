// The words and sentences every wording check is built on, and the checks themselves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.hpp"
#include "text/text.hpp"
#include "voice/forms.hpp"
#include "voice/voice.hpp"

namespace {

std::string with_spaces(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& word : words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// A sentence form is " w1 w2 ... \n" per sentence: single spaces, words without white space.
void check_form(std::string_view text, voice::forms::Scope keep) {
  std::string out;
  voice::forms::append(out, text, keep);
  fuzz::require(out.find("  ") == std::string::npos, "a form never doubles a space");
  fuzz::require(out.empty() || out.front() == ' ', "a form's every word follows a space");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto words = voice::words(text);
  for (const auto& word : words) {
    fuzz::require(!word.empty(), "a word is never empty");
    fuzz::require(word.find_first_of(" \t\n\r\f\v") == std::string::npos,
                  "a word holds no white space");
  }
  const std::string joined = voice::joined(text);
  fuzz::require(joined == with_spaces(words), "the joined form is the words with single spaces");

  for (const auto& sentence : voice::sentences(text)) {
    fuzz::require(!sentence.empty(), "a sentence is never empty");
    fuzz::require(text::trim(sentence) == sentence, "a sentence is trimmed");
  }
  check_form(text, voice::forms::Scope::statements);
  check_form(text, voice::forms::Scope::questions);

  // Every check on a draft, split in two at the first line break: the one before and this one.
  const std::size_t cut = text.find('\n');
  const std::string_view previous = text.substr(0, cut == std::string_view::npos ? 0 : cut);
  const std::string_view draft = cut == std::string_view::npos ? text : text.substr(cut + 1);
  (void)voice::ends_in_question(draft);
  (void)voice::second_question_in_a_row(previous, draft);
  (void)voice::anything_else_question(draft);
  (void)voice::says_nothing_else(draft, true);
  (void)voice::says_nothing_else(draft, false);
  (void)voice::british(draft);
  (void)voice::re_asks({std::string(previous)}, draft);
  return 0;
}
