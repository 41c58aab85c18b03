// Strict standard Base64 (RFC 4648 alphabet, `=` padding required, no white space).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service::body {

// The decoded bytes, or none when the text is not strict Base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace service::body
