#include "preview/report/files.hpp"

#include <cerrno>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace preview::report {

namespace {

std::unexpected<std::string> system_error(int error) {
  return std::unexpected(std::system_category().message(error));
}

bool regular(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Reads to the end, or to one byte past limit when there is one.
std::expected<std::string, std::string> read_all(int fd, std::optional<std::size_t> limit) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return system_error(error);
    }
    text.append(buffer, static_cast<std::size_t>(got));
    if (limit && text.size() > *limit) break;
  }
  ::close(fd);
  return text;
}

}  // namespace

std::expected<std::string, std::string> read_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return system_error(errno);
  return read_all(fd, std::nullopt);
}

std::expected<std::string, std::string> read_folder_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return system_error(errno);
  if (!regular(fd)) {
    ::close(fd);
    return std::unexpected(std::string(NOT_A_FILE));
  }
  auto text = read_all(fd, FOLDER_FILE_LIMIT);
  if (text && text->size() > FOLDER_FILE_LIMIT) return std::unexpected(std::string(TOO_LONG));
  return text;
}

std::expected<void, std::string> write_file(const std::filesystem::path& file,
                                            std::string_view text) {
  const int fd =
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
             PRIVATE_FILE);
  if (fd < 0) return system_error(errno);
  if (!regular(fd)) {
    ::close(fd);
    return std::unexpected(std::string(NOT_A_FILE));
  }
  // One already there keeps its mode through O_TRUNC; an older build made it under the umask.
  if (::fchmod(fd, PRIVATE_FILE) != 0) {
    const int error = errno;
    ::close(fd);
    return system_error(error);
  }
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return system_error(error);
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  if (::close(fd) != 0) return system_error(errno);
  return {};
}

}  // namespace preview::report
