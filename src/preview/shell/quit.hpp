// Quitting, and closing the window, ask first while the interview holds answers no saved
// document keeps.
#pragma once

#include <functional>
#include <string_view>

typedef struct _GtkWindow GtkWindow;

namespace preview::shell {

inline constexpr std::string_view QUIT_HEADING = "Quit Orrin Preview?";
inline constexpr std::string_view QUIT_TEXT =
    "Your conversation with Orrin isn't saved, and it can't be brought back after you quit.";
inline constexpr std::string_view QUIT_CANCEL = "Cancel";
inline constexpr std::string_view QUIT_ANYWAY = "Quit Anyway";

// From now on closing the window (Ctrl+W, the title bar) asks while `unsaved` says there is
// something to lose. Without `unsaved` nothing is ever asked.
void guard_quit(GtkWindow* window, std::function<bool()> unsaved);

// Quits the app (Quit in the menu, Ctrl+Q), asking first as the window's guard says.
void quit_app(GtkWindow* window);

}  // namespace preview::shell
