// FOLDER: the settings folder, recorded once at start-up and read without a lock afterwards.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/report/files.hpp"

namespace preview::report {

inline constexpr std::string_view SETTINGS_FILE = "preview-settings.json";
inline constexpr std::string_view PENDING_FILE = "pending-report.json";
inline constexpr std::string_view FOLDER_UNKNOWN = "the app's settings folder isn't known yet";

// Records the folder unless one is recorded already; says whether this call recorded it.
// Also prepares what the crash hook needs to write there without allocating.
bool set_folder(const std::filesystem::path& folder);

// The recorded folder, or none before start-up has recorded it.
std::optional<std::filesystem::path> folder();

// Creates the folder and every missing one above it (PRIVATE_FOLDER); an existing folder is
// fine. Fails with the system's error text.
std::expected<void, std::string> make_folders(const std::filesystem::path& folder);

namespace detail {

// Everything the crash hook writes with, laid out before any crash can happen.
struct CrashPaths {
  std::filesystem::path folder;
  std::vector<std::string> folders;  // the folder and each folder above it, outermost first
  std::string file;                  // the pending-crash file
};

// Null until the folder is recorded; safe to read inside a signal handler.
const CrashPaths* crash_paths() noexcept;

}  // namespace detail

}  // namespace preview::report
