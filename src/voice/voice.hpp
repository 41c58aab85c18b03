// Wording checks on the interviewer's drafts: questions, "anything else", British phrasing, re-asking.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voice {

std::vector<std::string> words(std::string_view text);
// The words joined with single spaces.
std::string joined(std::string_view text);
std::vector<std::string> sentences(std::string_view text);
bool is_question(std::string_view sentence);

bool ends_in_question(std::string_view text);
bool second_question_in_a_row(std::optional<std::string_view> previous, std::string_view draft);
std::optional<std::string> anything_else_question(std::string_view text);
bool says_nothing_else(std::string_view text, bool asked);
std::optional<std::string_view> british(std::string_view text);
bool re_asks(const std::vector<std::string>& earlier, std::string_view draft);

}  // namespace voice
