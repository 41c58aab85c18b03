#include "preview/plan_doc/save.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace preview::plan_doc {

namespace {

constexpr std::string_view MARKDOWN = ".md";

Problem export_problem(const std::filesystem::path& path, int error) {
  return Problem(ProblemKind::export_, EXPORT_MESSAGE,
                 path.string() + ": " + std::system_category().message(error));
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
  std::filesystem::path path;
  int fd = -1;
  for (std::uint64_t n = 1;; ++n) {
    path = folder / numbered_name(file_name, n);
    // O_EXCL also refuses a name held by a symbolic link, dangling or not.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    if (errno == EEXIST) continue;
    if (errno == EINTR) {
      --n;
      continue;
    }
    return fail(export_problem(path, errno));
  }

  int error = 0;
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      error = errno;
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    // The file is this save's own and holds only part of the document.
    ::unlink(path.c_str());
    return fail(export_problem(path, error));
  }
  return path;
}

}  // namespace preview::plan_doc
