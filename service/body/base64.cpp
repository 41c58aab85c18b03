#include "service/body/base64.hpp"

#include <array>
#include <cstdint>

namespace service::body {

namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < ALPHABET.size(); ++i)
    values[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
  return values;
}

constexpr auto VALUES = make_values();

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Written through a pointer into room made at once: pictures run to 18 MiB, and a push per
  // byte is many times slower in a debug build.
  std::string out(text.size() / 4 * 3, '\0');
  char* written = out.data();
  const char* const in = text.data();
  const std::int8_t* const values = VALUES.data();
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    int v[4] = {};
    int padding = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = in[at + i];
      if (c == '=') {
        // Padding only closes the last group, and only its last one or two places.
        if (!last || i < 2) return std::nullopt;
        ++padding;
        v[i] = 0;
        continue;
      }
      if (padding > 0) return std::nullopt;
      v[i] = values[static_cast<unsigned char>(c)];
      if (v[i] < 0) return std::nullopt;
    }
    const std::uint32_t group =
        static_cast<std::uint32_t>(v[0]) << 18 | static_cast<std::uint32_t>(v[1]) << 12 |
        static_cast<std::uint32_t>(v[2]) << 6 | static_cast<std::uint32_t>(v[3]);
    // Bits under the padding must be zero, so every byte string has exactly one encoding.
    if (padding == 2 && (group & 0xFFFF) != 0) return std::nullopt;
    if (padding == 1 && (group & 0xFF) != 0) return std::nullopt;
    *written++ = static_cast<char>(group >> 16 & 0xFF);
    if (padding < 2) *written++ = static_cast<char>(group >> 8 & 0xFF);
    if (padding < 1) *written++ = static_cast<char>(group & 0xFF);
  }
  out.resize(static_cast<std::size_t>(written - out.data()));
  return out;
}

}  // namespace service::body
