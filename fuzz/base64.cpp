// The service's strict Base64 decoder against the app's encoder.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "check.hpp"
#include "preview/report/base64.hpp"
#include "service/body/base64.hpp"

namespace {

std::string encode(std::string_view bytes) {
  return preview::report::base64(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Strict: every byte string has one encoding, and only that one is accepted.
  if (const auto decoded = service::body::base64_decode(input)) {
    fuzz::require(encode(*decoded) == input,
                  "an accepted text is the encoding of what it decodes to");
  }
  const auto back = service::body::base64_decode(encode(input));
  fuzz::require(back && *back == input, "any bytes, encoded, decode to the same bytes");
  return 0;
}
