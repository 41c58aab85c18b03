// The scripted interviewer's reading of any answer: a row, a title, a detail, vagueness, a change.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.hpp"
#include "service/scripted/reading.hpp"
#include "service/scripted/vague.hpp"
#include "service/scripted/write_up.hpp"
#include "text/text.hpp"

// Runs one arbitrary answer through the scripted interviewer's readers and checks what must hold
// for each result. The bytes become UTF-8 once, and that one text feeds them all. Rows are built
// per topic and detail then reads the finished row, while new_text, says_nothing and title_from go
// back to the answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The app sends valid UTF-8; the service reads its JSON as such.
  const auto answer = text::valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  using namespace service::scripted;
  for (const auto* topic : {"idea", "audience", "why", "feel", "platform", "done"}) {
    const auto row = write_up(topic, answer);
    fuzz::require(text::length(row) <= ROW_LIMIT, "a row fits its limit");
    fuzz::require(text::valid_utf8(row) == row, "a row is valid UTF-8");
    const auto shown = write_up(topic, answer, View::person);
    fuzz::require(text::length(shown) <= ROW_LIMIT, "a row said back fits its limit");
    const auto named = detail(row);
    fuzz::require(text::split_spaces(named).size() <= 8, "a detail is short");
    // Finding no change is a fair result and checks nothing; a found one may keep the answer's
    // spelling or be lower-cased.
    if (const auto changed = new_text(answer, topic))
      fuzz::require(!changed->empty() && (answer.find(*changed) != std::string::npos ||
                                          text::lower(answer).find(*changed) != std::string::npos),
                    "a change's new text comes from the answer");
  }
  static_cast<void>(says_nothing(answer));  // for the sanitizers
  const auto title = title_from(answer);
  // Words and characters are capped separately, since a single unbroken word can be very long.
  fuzz::require(text::split_spaces(title).size() <= TITLE_WORDS, "a title has few words");
  fuzz::require(text::length(title) <= TITLE_LIMIT, "a title is short");
  fuzz::require(text::valid_utf8(title) == title, "a title is valid UTF-8");
  return 0;
}
