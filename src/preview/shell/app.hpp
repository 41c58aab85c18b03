// The process's entry: start-up in order, the one window with the page, the event loop.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "preview/call/caller.hpp"
#include "preview/shell/assets.hpp"

namespace preview::shell {

inline constexpr std::string_view COULD_NOT_START = "Orrin Preview could not start: {}";
inline constexpr std::string_view CONTEXT_FAILED =
    "Orrin Preview's generated application context failed while it was being built: {}";

// What the setup step gets: the settings folder and the window that commands will run against.
struct Setup {
  std::filesystem::path folder;
  std::shared_ptr<Window> window;
};

struct Startup {
  // Installs the crash hook; called before anything else.
  void (*catch_crashes)() = nullptr;
  // The page's files, compiled into the program.
  Assets assets;
  // Records the settings folder and creates the shared state, on the window's thread before
  // the page loads; gives the command dispatcher, or the reason the app cannot start.
  std::function<std::expected<Dispatch, std::string>(const Setup&)> setup;
  // Runs on the window's thread when the page is started again after its web process ended
  // unexpectedly, before it loads: the new page knows nothing of the interview the old one
  // showed. Optional.
  std::function<void()> page_restarted;
  // Whether quitting now would lose answers no saved document keeps; the window asks first
  // then. Optional: without it the app quits at once.
  std::function<bool()> unsaved;
};

// Runs the app until its window closes or it quits. The exit status: 0 after a normal end,
// 1 when the app could not start (with COULD_NOT_START on standard error), 101 when the
// application context could not be built.
int run(const Startup& startup);

// GLib's user configuration folder joined with the bundle identifier; it must be absolute.
std::expected<std::filesystem::path, std::string> settings_folder();

}  // namespace preview::shell
