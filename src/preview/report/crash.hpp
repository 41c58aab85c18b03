// Crash capture: the hook that keeps the time of a crash, and taking it at the next launch.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "preview/problem/problem.hpp"

namespace preview::report {

struct PendingCrash {
  std::string timestamp;
  bool operator==(const PendingCrash&) const = default;
};

nlohmann::json to_json(const PendingCrash& crash);

// Installs the hook for uncaught exceptions and fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP). It writes the pending-crash file once the folder is recorded, then hands over
// to the handling that was there before, so the process ends as it would have. Later calls do
// nothing.
void catch_crashes();

// The crash kept in the folder, if it is well formed; the file is removed either way.
std::optional<PendingCrash> take_pending(const std::filesystem::path& folder);

// What the pending_crash command does, given the settings folder: null or the crash object.
[[nodiscard]] Result<nlohmann::json> pending_crash_in(
    const std::optional<std::filesystem::path>& folder);

}  // namespace preview::report
