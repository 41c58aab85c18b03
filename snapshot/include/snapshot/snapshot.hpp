// WebKit's picture of the window's web view, encoded as PNG, taken on the window's thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _GError GError;
typedef struct _WebKitWebView WebKitWebView;

namespace snapshot {

using Png = std::vector<std::uint8_t>;
// The PNG bytes, or the text that says which step failed.
using Taken = std::expected<Png, std::string>;

inline constexpr std::string_view NO_WEB_VIEW =
    "Orrin's window had no web view to take a picture of";
inline constexpr std::string_view WEBKIT_FAILED = "WebKit couldn't take the picture: {}";
inline constexpr std::string_view NO_PICTURE_NO_REASON =
    "WebKit sent back no picture and no reason";
inline constexpr std::string_view NO_IMAGE_DATA = "the picture came back with no image data";
inline constexpr std::string_view NOT_A_PNG = "the picture couldn't be made into a PNG";

// The job for the window's thread: asks WebKit for the visible part of `web_view` (null when
// the window has none) and hands the outcome to `done` exactly once, on the same thread,
// possibly before returning.
void take(WebKitWebView* web_view, std::function<void(Taken)> done);

// What WebKit handed back (an image or none, an error or none) as PNG bytes.
Taken png(cairo_surface_t* image, const GError* error);

}  // namespace snapshot
