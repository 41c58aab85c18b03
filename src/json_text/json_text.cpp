#include "json_text/json_text.hpp"

#include <stdexcept>

namespace json_text {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

struct TooDeep : std::runtime_error {
  explicit TooDeep(std::size_t limit)
      : std::runtime_error(
            std::string(TOO_DEEP).replace(TOO_DEEP.find("{}"), 2, std::to_string(limit))) {}
};

template <class Json>
std::string written(const Json& value, int indent) {
  // nlohmann's writer already escapes exactly the quote, the backslash and the characters below
  // U+0020 (short forms where JSON has them, lower-case \u00xx otherwise) and leaves everything
  // else as UTF-8; only its default of throwing on invalid UTF-8 has to go.
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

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
  if (text.find('\0') != std::string_view::npos) return std::unexpected(std::string(NUL_INSIDE));
  if (text.starts_with(UTF8_BOM)) return std::unexpected(std::string(BYTE_ORDER_MARK));
  auto limit_depth = [max_depth](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                       event == nlohmann::json::parse_event_t::array_start;
    // depth counts the containers already open around this one
    if (opens && max_depth && static_cast<std::size_t>(depth) >= *max_depth)
      throw TooDeep(*max_depth);
    return true;
  };
  try {
    return nlohmann::json::parse(text.begin(), text.end(), limit_depth);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const TooDeep& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace json_text
