// Wording checks on the interviewer's drafts: questions, "anything else", British phrasing,
// re-asking.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voice {

// Words too common to show that a question repeats something already noted.
inline constexpr std::array<std::string_view, 34> STOP_WORDS = {
    "the",  "a",    "an",   "to",   "of",   "for",  "and",  "or",   "in",    "on",   "it", "is",
    "that", "this", "you",  "your", "i",    "i'd",  "i'll", "be",   "would", "with", "at", "if",
    "so",   "do",   "what", "how",  "when", "like", "want", "it's", "we",    "are"};

// Lower case, checked in this order; the first one found is the one reported.
inline constexpr std::array<std::string_view, 52> BRITISH_PHRASES = {
    "daft",          "that'll do nicely",
    "do nicely",     "fiddly",
    "fiddlier",      "fiddliest",
    "rather admire", "i rather",
    "right then",    "brilliant",
    "lovely",        "faff",
    "don't fancy",   "you fancy",
    "fancy a",       "cheers",
    "reckon",        "sorted",
    "proper",        "spot on",
    "cheeky",        "chuffed",
    "mum",           "whilst",
    "amongst",       "colour",
    "colours",       "favourite",
    "favour",        "behaviour",
    "licence",       "centre",
    "realise",       "organise",
    "recognise",     "apologise",
    "i'm afraid",    "i'd not",
    "shall i",       "shall we",
    "bits and bobs", "fortnight",
    "cosy",          "early days",
    "bins",          "mate",
    "innit",         "bloody",
    "cheerio",       "guv",
    "blimey",        "quite right"};

// The interviewer asking whether there is more.
inline constexpr std::array<std::string_view, 4> ASKING_FOR_MORE = {
    "anything else", "anything more", "something else", "anything to add"};
// The person saying there is nothing more, whatever came before.
inline constexpr std::array<std::string_view, 5> NOTHING_ELSE_ALWAYS = {
    "nothing else", "nothing more", "nothing to add", "that's everything", "that is everything"};
// The same, but only after a no or when they were asked for more.
inline constexpr std::array<std::string_view, 4> NOTHING_ELSE_AFTER_NO = {
    "that's it", "that's all", "that is it", "that is all"};
// Whole answers that mean no when they were asked for more.
inline constexpr std::array<std::string_view, 7> WHOLE_NO_ANSWERS = {
    "no", "nah", "nope", "none", "no thanks", "not really", "no thank you"};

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
