// JSON text as the interview's prompts and problems write it, through the shared writer.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "json_text/json_text.hpp"

namespace interview::write {

// Two-space indented JSON; invalid UTF-8 becomes U+FFFD instead of failing.
inline std::string pretty(const nlohmann::ordered_json& value) {
  return json_text::pretty(value);
}
// JSON without spaces or line breaks, with the same escaping.
inline std::string compact(const nlohmann::json& value) {
  return json_text::compact(value);
}

}  // namespace interview::write
