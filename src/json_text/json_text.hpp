// JSON text in and out: the one writer and the one reader of outside JSON every module uses.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace json_text {

inline constexpr std::string_view NUL_INSIDE = "a NUL byte inside the text";
inline constexpr std::string_view BYTE_ORDER_MARK = "a byte-order mark before the value";
inline constexpr std::string_view TOO_DEEP = "nesting deeper than {} levels";

// How deep any JSON from outside may nest: deeper values would overflow the stack of whatever
// walks them (the writer, a copy, a comparison).
inline constexpr std::size_t DEPTH_LIMIT = 128;

// The reader's error text for a value nested deeper than the limit.
std::string too_deep(std::size_t limit);

// Without spaces or line breaks. Invalid UTF-8 in a string becomes U+FFFD instead of failing.
std::string compact(const nlohmann::json& value);
std::string compact(const nlohmann::ordered_json& value);

// Indented by two spaces, with the same escaping.
std::string pretty(const nlohmann::json& value);
std::string pretty(const nlohmann::ordered_json& value);

// One JSON value with nothing but JSON white space around it, nested at most max_depth levels
// when a limit is given; the reader's own error text otherwise. A NUL byte (which the reader
// would take for the end of its input) and a leading byte-order mark (which it would skip) are
// refused.
std::expected<nlohmann::json, std::string> parse(std::string_view text,
                                                 std::optional<std::size_t> max_depth = {});
// The same, keeping the members of each object in the order the text gives them.
std::expected<nlohmann::ordered_json, std::string> parse_ordered(
    std::string_view text, std::optional<std::size_t> max_depth = {});

}  // namespace json_text
