/*
 * Encodes bytes through GLib; the unique_ptr frees GLib's buffer with g_free even if copying it
 * into the string throws.
 */
#include "preview/report/base64.hpp"

#include <memory>

#include <glib.h>

namespace preview::report {

std::string base64(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  const std::unique_ptr<gchar, decltype(&g_free)> encoded(
      g_base64_encode(bytes.data(), bytes.size()), &g_free);
  return std::string(encoded.get());
}

}  // namespace preview::report
