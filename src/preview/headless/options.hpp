// The headless front end's command-line options.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "preview/plan_doc/picker.hpp"

namespace preview::headless {

inline constexpr std::string_view USAGE =
    "usage: preview-headless [--service URL] [--folder DIR] [--pick DIR|cancel] [--open PROGRAM]";

struct Options {
  std::optional<std::string> service;           // the build's service URL when none
  std::optional<std::filesystem::path> folder;  // a new temporary folder when none
  plan_doc::Pick pick = plan_doc::Cancelled{};  // how every folder window is answered
  std::optional<std::string> open;              // runs with the waitlist URL; xdg-open when none
};

// Fails with a text that names the option at fault.
std::expected<Options, std::string> read_options(std::span<const std::string_view> arguments);

}  // namespace preview::headless
