#include "preview/plan_doc/save.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/fd.hpp"

namespace preview::plan_doc {

namespace detail {
SaveHooks save_hooks;
}  // namespace detail

namespace {

constexpr std::string_view MARKDOWN = ".md";
// The document while it is written, where the folder cannot hold a file without a name.
constexpr std::string_view TEMPORARY_NAME = ".orrin-save-XXXXXX";
constexpr mode_t DOCUMENT_MODE = 0666;
constexpr mode_t USUAL_UMASK = 022;

Problem export_problem(const std::filesystem::path& path, int error) {
  return Problem(ProblemKind::export_, EXPORT_MESSAGE,
                 path.string() + ": " + std::system_category().message(error));
}

void step(std::string_view name) {
  if (detail::save_hooks.step != nullptr) detail::save_hooks.step(name);
}

// umask() would change it for every thread a moment; the kernel tells it without that.
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Umask:"))
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return USUAL_UMASK;
}

// A file of this save's own in the folder: without a name where the file system allows it, so
// a save that is killed leaves nothing; otherwise under a hidden name of its own.
struct Temporary {
  runtime::Fd fd;
  std::optional<std::filesystem::path> named;
};

std::expected<Temporary, int> open_temporary(const std::filesystem::path& folder) {
  if (!detail::save_hooks.named_only) {
    // The mode follows the umask, as any document's does.
    runtime::Fd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, DOCUMENT_MODE));
    if (fd) return Temporary{std::move(fd), std::nullopt};
  }
  std::string pattern = (folder / TEMPORARY_NAME).string();
  runtime::Fd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  ::fchmod(fd.get(), DOCUMENT_MODE & ~current_umask());
  return Temporary{std::move(fd), std::filesystem::path(pattern)};
}

// Gives the temporary file the name, never replacing anything there: 0, or the errno.
int give_name(const Temporary& file, const std::filesystem::path& path) {
  if (file.named) {
    if (::renameat2(AT_FDCWD, file.named->c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
      return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without renameat2's flags: link refuses a name that exists just the same.
    if (::link(file.named->c_str(), path.c_str()) != 0) return errno;
    step("linked");
    ::unlink(file.named->c_str());
    return 0;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(file.fd.get());
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return errno;
  return 0;
}

int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

void sync_folder(const std::filesystem::path& folder) {
  const runtime::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

}  // namespace

std::string numbered_name(std::string_view file_name, std::uint64_t n) {
  if (n <= 1) return std::string(file_name);
  std::string_view stem = file_name;
  if (stem.size() > 2 && stem.ends_with(MARKDOWN)) stem.remove_suffix(MARKDOWN.size());
  return std::string(stem) + " " + std::to_string(n) + std::string(MARKDOWN);
}

Result<std::filesystem::path> save_new_file(const std::filesystem::path& folder,
                                            std::string_view file_name, std::string_view text) {
  const std::filesystem::path first = folder / numbered_name(file_name, 1);
  auto opened = open_temporary(folder);
  if (!opened) return fail(export_problem(first, opened.error()));
  Temporary file = std::move(*opened);
  step("created");

  // Written and on the disk before it has a name, so a document is whole under its name or
  // absent, whenever the app is killed or the machine stops.
  int error = write_all(file.fd.get(), text);
  if (error == 0) step("written");
  if (error == 0 && ::fsync(file.fd.get()) != 0) error = errno;
  if (error == 0) step("synced");

  std::filesystem::path path = first;
  for (std::uint64_t n = 2; error == 0; ++n) {
    const int named = give_name(file, path);
    if (named == 0) break;
    if (named != EEXIST) {
      error = named;
      break;
    }
    path = folder / numbered_name(file_name, n);
  }
  if (const int closed = file.fd.close(); closed != 0 && error == 0) error = closed;
  if (error != 0) {
    if (file.named) ::unlink(file.named->c_str());
    return fail(export_problem(path, error));
  }
  step("named");
  sync_folder(folder);
  return path;
}

}  // namespace preview::plan_doc
