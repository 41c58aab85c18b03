// Whether a JSON value fits a JSON Schema of the small kind the service sends to models.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace service::openai {

// None when the value fits; otherwise what does not, with where. Knows type (object, array,
// string, number, integer, boolean, null), properties, required, additionalProperties: false,
// items and enum; other keywords are not checked.
std::optional<std::string> misfit(const nlohmann::json& value, const nlohmann::json& schema);

}  // namespace service::openai
