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

}  // namespace json_text
