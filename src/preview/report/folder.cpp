#include "preview/report/folder.hpp"

#include <atomic>
#include <cerrno>
#include <system_error>

#include <sys/stat.h>

namespace preview::report {

namespace {

// Set once and never freed: the crash hook may read it at any moment until the process ends.
std::atomic<const detail::CrashPaths*> recorded{nullptr};

std::vector<std::string> folders_down_to(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::filesystem::path so_far;
  for (const auto& part : folder) {
    so_far /= part;
    if (part == so_far.root_path() || part.empty()) continue;
    out.push_back(so_far.string());
  }
  return out;
}

}  // namespace

bool set_folder(const std::filesystem::path& folder) {
  if (recorded.load(std::memory_order_acquire) != nullptr) return false;
  auto paths =
      new detail::CrashPaths{folder, folders_down_to(folder), (folder / PENDING_FILE).string()};
  const detail::CrashPaths* expected = nullptr;
  if (!recorded.compare_exchange_strong(expected, paths, std::memory_order_acq_rel)) {
    delete paths;
    return false;
  }
  return true;
}

std::optional<std::filesystem::path> folder() {
  const auto* paths = recorded.load(std::memory_order_acquire);
  if (paths == nullptr) return std::nullopt;
  return paths->folder;
}

std::expected<void, std::string> make_folders(const std::filesystem::path& folder) {
  for (const auto& each : folders_down_to(folder)) {
    if (::mkdir(each.c_str(), PRIVATE_FOLDER) == 0) continue;
    const int error = errno;
    struct stat found {};
    // An existing folder may answer with another error first (no right to write its parent).
    if (::stat(each.c_str(), &found) == 0 && S_ISDIR(found.st_mode)) continue;
    return std::unexpected(std::system_category().message(error));
  }
  return {};
}

namespace detail {

const CrashPaths* crash_paths() noexcept {
  return recorded.load(std::memory_order_acquire);
}

}  // namespace detail

}  // namespace preview::report
