#include "interview/write.hpp"

namespace interview::write {

namespace {
constexpr std::string_view PLACEHOLDER = "{}";
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
  std::string out;
  out.reserve(pattern.size());
  auto next = arguments.begin();
  while (next != arguments.end()) {
    const auto at = pattern.find(PLACEHOLDER);
    if (at == std::string_view::npos) break;
    out.append(pattern.substr(0, at));
    out.append(*next++);
    pattern.remove_prefix(at + PLACEHOLDER.size());
  }
  out.append(pattern);
  return out;
}

// nlohmann's writer already escapes exactly the quote, the backslash and the characters below
// U+0020 (short forms where JSON has them, lower-case \u00xx otherwise) and leaves everything
// else as UTF-8; only its default of throwing on invalid UTF-8 has to go.
std::string pretty(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace interview::write
