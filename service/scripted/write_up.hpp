// Writing the person's answers up in the app's view: summary rows, the title, short details.
#pragma once

#include <string>
#include <string_view>

namespace service::scripted {

inline constexpr std::size_t ROW_LIMIT = 160;
inline constexpr std::size_t TITLE_WORDS = 6;
inline constexpr std::size_t TITLE_LIMIT = 40;
// A row for a topic the person left open after being asked twice.
inline constexpr std::string_view NOT_DECIDED = "Not decided yet";

// One or two short sentences about the app, at most ROW_LIMIT characters: the answer's lead-ins,
// fillers and hedges dropped, the person's first person turned to "the maker".
// View::person writes the same for the interviewer to say back: "my family" is "your family".
enum class View { app, person };
std::string write_up(std::string_view topic, std::string_view answer, View view = View::app);
// A whole short name from the idea: its head phrase and main modifier, at most TITLE_WORDS
// words and TITLE_LIMIT characters, never ending on a function word. Empty when there is none.
std::string title_from(std::string_view idea);
// The first clause of a row in at most `most` words, without a closing mark or a function word at
// its end: the concrete detail a reply or the plan names.
std::string detail(std::string_view row, std::size_t most = 8);
// The text with its first letter in lower case, unless its first word is a name (Android, Mac)
// or written in capitals, so it can go inside a sentence.
std::string inside(std::string_view text);
// Whether a word (any case) is an article, preposition, conjunction or pronoun.
bool is_function_word(std::string_view word);

}  // namespace service::scripted
