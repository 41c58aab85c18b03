// Standard Base64 with padding, as pictures travel in request bodies and data URLs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace preview::report {

std::string base64(std::span<const std::uint8_t> bytes);

}  // namespace preview::report
