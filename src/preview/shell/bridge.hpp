// The page's side of a command call: a WebKit script message with a reply.
#pragma once

#include <memory>
#include <string_view>

#include "preview/call/caller.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace preview::shell {

// The name under which the page finds the bridge: window.webkit.messageHandlers.orrin.
inline constexpr std::string_view HANDLER = "orrin";

inline constexpr std::string_view NOT_OUR_PAGE = "only the app's own page may call its commands";
inline constexpr std::string_view NO_ANSWER = "the command ended without an answer";

// Registers the "orrin" handler on the web view's content manager. Each call from the app's own
// page is handed to `dispatch` with `window`; its reply goes back on the window's thread.
void attach_bridge(WebKitWebView* view, Dispatch dispatch, std::shared_ptr<Window> window);

}  // namespace preview::shell
