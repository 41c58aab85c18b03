// Unicode text rules on UTF-8 strings, on ICU: white space, letters, lower-casing, lengths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Whether a code point has the White_Space property.
bool is_space(char32_t c);
// Alphabetic, or in a Number category (Nd, Nl, No).
bool is_alphanumeric(char32_t c);

// The code points of a UTF-8 text; invalid sequences become U+FFFD.
std::u32string decode(std::string_view utf8);
// UTF-8 of code points.
std::string encode(std::u32string_view text);
std::string encode(char32_t c);
// The text with invalid UTF-8 sequences replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

// White space removed at both ends, at the end, at the start.
std::string_view trim(std::string_view utf8);
std::string_view trim_end(std::string_view utf8);
std::string_view trim_start(std::string_view utf8);
// Pieces between runs of white space; no empty pieces.
std::vector<std::string_view> split_spaces(std::string_view utf8);
// Whether the text is empty after trimming.
bool blank(std::string_view utf8);

// The text without control characters (C0, DEL and C1) other than line break and tab, so that
// a file written from it runs nothing when shown in a terminal. An escape sequence goes whole:
// a CSI with its parameters and final byte, an OSC (or DCS, SOS, PM, APC) to its BEL or ST, or
// to the line break when it is left open.
std::string without_controls(std::string_view utf8);

// Full Unicode lower-casing, with its context rules (final sigma).
std::string lower(std::string_view utf8);

// Length in Unicode scalar values.
std::size_t length(std::string_view utf8);

}  // namespace text
