// The app's own origin: which addresses belong to it, and what is served at each.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "preview/shell/context.hpp"

namespace preview::shell {

inline constexpr std::string_view SCHEME = "orrin";
inline constexpr std::string_view HOST = "app";
inline constexpr std::string_view PAGE_URI = "orrin://app/preview.html";
// The page started again after its web process ended: it asks for the interview as it stands.
inline constexpr std::string_view RESTARTED_PAGE_URI = "orrin://app/preview.html#restarted";

// The bridge is WebKit script messages, not a network request, so the page may connect nowhere.
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'none'; object-src 'none'; frame-src 'none'; "
    "base-uri 'none'; form-action 'none'";

// Whether an address is on the app's origin (scheme and host parsed, no user or port).
bool is_app_uri(std::string_view uri);

struct Answer {
  int status;  // 200, or 404 for anything that is not an embedded file
  std::string_view content_type;
  std::span<const std::uint8_t> body;
};

// What the app's scheme serves for an address.
Answer answer(const Context& context, std::string_view uri);

}  // namespace preview::shell
