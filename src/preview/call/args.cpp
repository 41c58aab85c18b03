/*
 * Checks a command's JSON arguments against its declared specs and copies the accepted ones into
 * an Args. read_args takes the specs in order and stops at the first missing or unfitting
 * argument, with fits deciding and expected_text wording the rejection. The Args getters rely on
 * that check and do none of their own.
 */
#include "preview/call/args.hpp"

namespace preview::call {
namespace {

std::string expected_text(const ArgSpec& spec) {
  switch (spec.type) {
    case ArgType::text:
      return "text";
    case ArgType::text_or_null:
      return "text or null";
    case ArgType::boolean:
      return "true or false";
    case ArgType::choice: {
      std::string out = "one of";
      // Choices a and b come out as: one of "a", "b".
      for (std::size_t i = 0; i < spec.choices.size(); ++i) {
        out += i == 0 ? " \"" : ", \"";
        out += spec.choices[i];
        out += '"';
      }
      return out;
    }
  }
  return "";
}

bool fits(const ArgSpec& spec, const nlohmann::json& value) {
  switch (spec.type) {
    case ArgType::text:
      return value.is_string();
    case ArgType::text_or_null:
      return value.is_string() || value.is_null();
    case ArgType::boolean:
      return value.is_boolean();
    case ArgType::choice:
      if (!value.is_string()) return false;
      for (std::string_view choice : spec.choices) {
        if (value.get_ref<const std::string&>() == choice) return true;
      }
      return false;
  }
  return false;
}

}  // namespace

// The key must be one the command declared with a string type: at throws on an absent key, and
// get_ref on another type. The reference lives only as long as this Args.
const std::string& Args::text(std::string_view key) const {
  return values_.at(std::string(key)).get_ref<const std::string&>();
}

std::optional<std::string> Args::text_or_null(std::string_view key) const {
  const auto& value = values_.at(std::string(key));
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

bool Args::boolean(std::string_view key) const {
  return values_.at(std::string(key)).get<bool>();
}

std::expected<Args, std::string> read_args(std::string_view command, std::span<const ArgSpec> specs,
                                           const nlohmann::json& given) {
  nlohmann::json values = nlohmann::json::object();
  // A command without specs accepts whatever was given, even null or an array, and gets an empty
  // Args.
  if (specs.empty()) return Args(std::move(values));
  if (!given.is_object()) {
    return std::unexpected(std::string(command) + " needs its arguments as an object");
  }
  for (const ArgSpec& spec : specs) {
    const std::string key(spec.key);
    auto found = given.find(key);
    // Leaving out a text_or_null argument is rejected as well; the caller has to send an explicit
    // null.
    if (found == given.end()) {
      return std::unexpected(std::string(command) + " is missing its argument " + key);
    }
    if (!fits(spec, *found)) {
      return std::unexpected(std::string(command) + ": the argument " + key + " must be " +
                             expected_text(spec));
    }
    values[key] = *found;
  }
  return Args(std::move(values));
}

}  // namespace preview::call
