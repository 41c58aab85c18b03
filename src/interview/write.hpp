// Text building shared by the interview's prompts and problems: templates and JSON text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace interview::write {

// The template with each "{}" replaced by the next argument, in order; arguments are not rescanned.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments);

// Two-space indented JSON; invalid UTF-8 becomes U+FFFD instead of failing.
std::string pretty(const nlohmann::ordered_json& value);
// JSON without spaces or line breaks, with the same escaping.
std::string compact(const nlohmann::json& value);

}  // namespace interview::write
