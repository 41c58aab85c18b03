#include "json_text/json_text.hpp"

#include <stdexcept>

namespace json_text {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

struct TooDeep : std::runtime_error {
  explicit TooDeep(std::size_t limit) : std::runtime_error(too_deep(limit)) {}
};

template <class Json>
std::string written(const Json& value, int indent) {
  // nlohmann's writer already escapes exactly the quote, the backslash and the characters below
  // U+0020 (short forms where JSON has them, lower-case \u00xx otherwise) and leaves everything
  // else as UTF-8; only its default of throwing on invalid UTF-8 has to go.
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

template <class Json>
std::expected<Json, std::string> parsed(std::string_view text,
                                        std::optional<std::size_t> max_depth) {
  if (text.find('\0') != std::string_view::npos) return std::unexpected(std::string(NUL_INSIDE));
  if (text.starts_with(UTF8_BOM)) return std::unexpected(std::string(BYTE_ORDER_MARK));
  auto limit_depth = [max_depth](int depth, typename Json::parse_event_t event, Json&) {
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // depth counts the containers already open around this one
    if (opens && max_depth && static_cast<std::size_t>(depth) >= *max_depth)
      throw TooDeep(*max_depth);
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), limit_depth);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const TooDeep& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

std::string too_deep(std::size_t limit) {
  return std::string(TOO_DEEP).replace(TOO_DEEP.find("{}"), 2, std::to_string(limit));
}

std::string compact(const nlohmann::json& value) {
  return written(value, -1);
}
std::string compact(const nlohmann::ordered_json& value) {
  return written(value, -1);
}
std::string pretty(const nlohmann::json& value) {
  return written(value, 2);
}
std::string pretty(const nlohmann::ordered_json& value) {
  return written(value, 2);
}

std::expected<nlohmann::json, std::string> parse(std::string_view text,
                                                 std::optional<std::size_t> max_depth) {
  return parsed<nlohmann::json>(text, max_depth);
}

std::expected<nlohmann::ordered_json, std::string> parse_ordered(
    std::string_view text, std::optional<std::size_t> max_depth) {
  return parsed<nlohmann::ordered_json>(text, max_depth);
}

}  // namespace json_text
