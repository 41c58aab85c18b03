// The one JSON object in a model's text, for servers that ignore response_format and wrap their
// answer in prose or a code fence.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace service::openai {

// The text itself when it is a JSON object; else the one balanced {...} inside it that reads
// as a JSON object. None when there is no such object, or more than one (which was meant is a
// guess, and a guess is not taken).
std::optional<nlohmann::ordered_json> json_in(std::string_view text);

}  // namespace service::openai
