// The page's side of a command call: a WebKit script message with a reply, and its envelope.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "preview/commands/bridge.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace preview::shell {

// The name under which the page finds the bridge: window.webkit.messageHandlers.orrin.
inline constexpr std::string_view HANDLER = "orrin";

inline constexpr std::string_view NOT_AN_OBJECT = "a command message must be an object";
inline constexpr std::string_view NO_COMMAND_NAME =
    "a command message needs the command's name as a string in cmd";
inline constexpr std::string_view NO_ARGUMENTS =
    "a command message needs the command's arguments as an object in args";
inline constexpr std::string_view NOT_OUR_PAGE = "only the app's own page may call its commands";
inline constexpr std::string_view NO_ANSWER = "the command ended without an answer";

struct Call {
  std::string cmd;
  nlohmann::json args;
};

// A message as JSON text, {cmd, args}, or the bridge's rejection of its shape.
std::expected<Call, std::string> read_message(std::string_view json);

// The reply the page's invoke unwraps: {"ok":RESULT}, {"problem":{kind,message,details}} or
// {"rejected":"TEXT"}.
std::string envelope(const Outcome& outcome);

// Registers the "orrin" handler on the web view's content manager. Each call from the app's own
// page is handed to `dispatch` with `window`; its reply goes back on the window's thread.
void attach_bridge(WebKitWebView* view, Dispatch dispatch, std::shared_ptr<Window> window);

}  // namespace preview::shell
