/*
 * Checks the two texts a person types, the name and an answer, against their limits in characters;
 * a text over its limit comes back as a Problem that carries the measured length.
 */
#include <string>

#include "interview/interview.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"

namespace interview {

namespace {
constexpr std::string_view NAME_TOO_LONG_MESSAGE =
    "That name is longer than I can keep ({} letters at most). Try a shorter one.";
constexpr std::string_view NAME_TOO_LONG_DETAILS = "{} letters";
}  // namespace

// A name with nothing in it is a success without a value, not a failure. The limit applies after
// the pieces are joined by single spaces: 40 letters pass, 41 fail.
Result<std::optional<std::string>> tidy_name(std::string_view name) {
  std::string tidied;
  for (const auto piece : text::split_spaces(name)) {
    if (!tidied.empty()) tidied += ' ';
    tidied += piece;
  }
  if (tidied.empty()) return std::nullopt;
  const auto letters = text::length(tidied);
  if (letters <= NAME_LIMIT) return tidied;
  return preview::fail(Problem(preview::ProblemKind::settings,
                               text::fill(NAME_TOO_LONG_MESSAGE, {std::to_string(NAME_LIMIT)}),
                               text::fill(NAME_TOO_LONG_DETAILS, {std::to_string(letters)})));
}

// Exactly 4000 characters pass, and so does an empty answer.
Result<void> check_answer(std::string_view text) {
  const auto characters = text::length(text);
  if (characters <= ANSWER_LIMIT) return {};
  return preview::fail(
      Problem::unexpected(text::fill(ANSWER_TOO_LONG_DETAILS, {std::to_string(characters)})));
}

}  // namespace interview
