// JSON text as the interview's prompts and problems write it.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace interview::write {

// Two-space indented JSON; invalid UTF-8 becomes U+FFFD instead of failing.
std::string pretty(const nlohmann::ordered_json& value);
// JSON without spaces or line breaks, with the same escaping.
std::string compact(const nlohmann::json& value);

}  // namespace interview::write
