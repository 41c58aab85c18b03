/*
 * Checks a model's answer against a small part of JSON Schema: type, enum, required, properties,
 * additionalProperties and items. misfit starts check at the root, and check calls itself for
 * members and elements, building up the path it names in the complaint. The first misfit ends the
 * walk; other keywords, such as minItems, are ignored.
 */
#include "service/openai/schema_check.hpp"

#include "json_text/json_text.hpp"

namespace service::openai {

namespace {

using Json = nlohmann::json;

bool has_type(const Json& value, const std::string& type) {
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "string") return value.is_string();
  if (type == "number") return value.is_number();
  // A number written `3.0` is held as floating point and so is no integer here, though it is a
  // number.
  if (type == "integer") return value.is_number_integer();
  if (type == "boolean") return value.is_boolean();
  if (type == "null") return value.is_null();
  // A type name not listed above fits no value.
  return false;
}

std::string where(const std::string& path) {
  return path.empty() ? "the answer" : path;
}

std::optional<std::string> check(const Json& value, const Json& schema, const std::string& path) {
  // A `type` given as a list of names isn't a string, so it is passed over without a check.
  if (const auto type = schema.find("type"); type != schema.end() && type->is_string()) {
    if (!has_type(value, type->get<std::string>()))
      return where(path) + " must be " + type->get<std::string>() + ", not " + value.type_name();
  }
  if (const auto allowed = schema.find("enum"); allowed != schema.end() && allowed->is_array()) {
    if (std::find(allowed->begin(), allowed->end(), value) == allowed->end())
      return where(path) + " has a value that is not allowed: " + json_text::compact(value);
  }
  if (value.is_object()) {
    const auto properties = schema.find("properties");
    if (const auto required = schema.find("required"); required != schema.end()) {
      for (const auto& key : *required) {
        if (key.is_string() && !value.contains(key.get<std::string>()))
          return where(path) + " is missing " + key.get<std::string>();
      }
    }
    for (const auto& [key, member] : value.items()) {
      const std::string inner = path.empty() ? key : path + "." + key;
      if (properties != schema.end() && properties->contains(key)) {
        // Depth is bounded by the schema, since only members and elements it describes are
        // entered.
        if (auto wrong = check(member, (*properties)[key], inner)) return wrong;
      } else if (const auto extra = schema.find("additionalProperties");
                 extra != schema.end() && *extra == false) {
        // Reached only when extras are forbidden outright; otherwise an undescribed member is
        // accepted unchecked.
        return where(path) + " has a member it may not have: " + key;
      }
    }
  }
  if (value.is_array()) {
    if (const auto items = schema.find("items"); items != schema.end()) {
      for (std::size_t i = 0; i < value.size(); ++i) {
        // For `{"approach":"x","nextSteps":["a",2]}` the complaint reads `nextSteps[1] must be
        // string, not number`.
        if (auto wrong = check(value[i], *items, where(path) + "[" + std::to_string(i) + "]"))
          return wrong;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> misfit(const Json& value, const Json& schema) {
  return check(value, schema, "");
}

}  // namespace service::openai
