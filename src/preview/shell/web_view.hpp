// The web view that shows the page: served from memory, kept on the app's origin.
#pragma once

#include <filesystem>

#include "preview/shell/context.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitSettings WebKitSettings;

namespace preview::shell {

// Serves the embedded files under the app's scheme on this web context, with the content
// security policy on every response. The context must outlive the web context.
void serve_page(WebKitWebContext* web_context, const Context& context);

// Refuses every navigation off the app's origin, every new window, and every response WebKit
// cannot show (which it would otherwise download), by deciding each policy explicitly; the
// right-click menu keeps only its editing items.
void keep_on_page(WebKitWebView* view);

// Whether the machine has a GPU to render with: a DRM render node among the devices.
bool gpu_present(const std::filesystem::path& devices = "/dev/dri");

// Leaves out what the one local page never uses: the browsing caches, media, WebGL and WebRTC.
void leave_out_unused(WebKitWebContext* web_context, WebKitSettings* settings);

// For a machine without a GPU. Compositing would run on a software GL rasterizer, which costs
// the web process over a hundred MiB for nothing this page needs, so it is off; then every
// frame, each scroll of the log among them, is painted again in software on the web process's
// main thread, so the page's shadows take the form its style sheet keeps for that, which looks
// the same and paints several times faster.
void paint_in_software(WebKitWebView* view);

// A web view with a fresh ephemeral web context (nothing kept on disk, the web process
// sandboxed) serving the page, and the navigation policy; painting in software unless there is a
// GPU, where WebKit's defaults stay. The page is not loaded yet. A floating reference.
WebKitWebView* make_web_view(const Context& context, bool gpu = gpu_present());

}  // namespace preview::shell
