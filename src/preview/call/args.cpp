#include "preview/call/args.hpp"

namespace preview::call::detail {

std::string needs_object(std::string_view command) {
  return std::string(command) + " needs its arguments as an object";
}

std::string missing(std::string_view command, std::string_view key) {
  return std::string(command) + " is missing its argument " + std::string(key);
}

std::string must_be(std::string_view command, std::string_view key, std::string_view expected) {
  return std::string(command) + ": the argument " + std::string(key) + " must be " +
         std::string(expected);
}

std::string one_of(std::span<const std::string_view> texts) {
  std::string out = "one of";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out += i == 0 ? " \"" : ", \"";
    out += texts[i];
    out += '"';
  }
  return out;
}

bool Reads<std::string>::read(const nlohmann::json& value, std::string& out) {
  if (!value.is_string()) return false;
  out = value.get_ref<const std::string&>();
  return true;
}

bool Reads<std::optional<std::string>>::read(const nlohmann::json& value,
                                             std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  if (!value.is_string()) return false;
  out = value.get_ref<const std::string&>();
  return true;
}

bool Reads<bool>::read(const nlohmann::json& value, bool& out) {
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

}  // namespace preview::call::detail
