#include "interview/write.hpp"

namespace interview::write {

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
