/*
 * Reads and writes whole files through raw descriptors, returning the system's message when a call
 * fails. Files of the settings folder are opened without following a link or waiting on a FIFO,
 * then checked to be regular before their content is used. The general read has no such checks and
 * no size limit.
 */
#include "preview/report/files.hpp"

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/fd.hpp"

namespace preview::report {

namespace {

std::unexpected<std::string> system_error(int error) {
  return std::unexpected(std::system_category().message(error));
}

// Asks about the open descriptor, not the path, so the answer holds for the very file that is then
// read or written.
bool regular(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Reads to the end, or to one byte past limit when there is one.
std::expected<std::string, std::string> read_all(runtime::Fd fd, std::optional<std::size_t> limit) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      // A signal interrupted the read before any data came; nothing is lost by trying again.
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    text.append(buffer, static_cast<std::size_t>(got));
    // Stops only once past the limit, so the caller can tell too long from exactly full: with a
    // limit of 4096, 4096 bytes read on to the end, while a 5000-byte file is given up.
    if (limit && text.size() > *limit) break;
  }
  return text;
}

}  // namespace

std::expected<std::string, std::string> read_file(const std::filesystem::path& file) {
  runtime::Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return system_error(errno);
  return read_all(std::move(fd), std::nullopt);
}

std::expected<std::string, std::string> read_folder_file(const std::filesystem::path& file) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before the check below could refuse
  // it.
  runtime::Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return system_error(errno);
  if (!regular(fd.get())) return std::unexpected(std::string(NOT_A_FILE));
  auto text = read_all(std::move(fd), FOLDER_FILE_LIMIT);
  if (text && text->size() > FOLDER_FILE_LIMIT) return std::unexpected(std::string(TOO_LONG));
  return text;
}

std::expected<void, std::string> write_file(const std::filesystem::path& file,
                                            std::string_view text) {
  runtime::Fd fd(::open(file.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                        PRIVATE_FILE));
  if (!fd) return system_error(errno);
  if (!regular(fd.get())) return std::unexpected(std::string(NOT_A_FILE));
  // One already there keeps its mode through O_TRUNC; an older build made it under the umask.
  if (::fchmod(fd.get(), PRIVATE_FILE) != 0) return system_error(errno);
  while (!text.empty()) {
    const ssize_t put = ::write(fd.get(), text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    // A write may take only part of the text: if 4 of 10 bytes went out, the loop goes on with the
    // other 6.
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  // Closed by hand because some file systems report a failed write only at close.
  if (const int error = fd.close()) return system_error(error);
  return {};
}

}  // namespace preview::report
