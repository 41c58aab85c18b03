/*
 * Gives tests a private folder and the means to fill it with files and shell scripts, then read
 * back what a program left there. Scripts are written through the plain file writer and made
 * executable afterwards, while waiting for a file is repeated reading with short pauses. Failures
 * to create or write throw, whereas a file that cannot be opened gives an empty optional.
 */
#include "support/stand_in.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <system_error>
#include <thread>
#include <vector>

namespace test_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "preview-test-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer ending in a
  // null byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  // Close-on-exec: a child started meanwhile must not hold the file open for writing, or running
  // it would fail with "Text file busy".
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
  std::size_t done = 0;
  while (done < content.size()) {
    // A write may take only part of the data or be interrupted by a signal, so the loop goes on
    // from the count already written.
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may change errno.
      int e = errno;
      ::close(fd);
      throw std::system_error(e, std::generic_category(), path.string());
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::filesystem::path write_program(const std::filesystem::path& dir, std::string_view name,
                                    std::string_view body) {
  auto path = dir / name;
  std::string script = "#!/bin/sh\n";
  script += body;
  script += "\n";
  write_file(path, script);
  // The file is created without execute permission; this replaces its mode with 0750.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
  return path;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<std::string> wait_for_file(const std::filesystem::path& path,
                                         std::chrono::milliseconds within) {
  auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    // The file is read before the clock is checked, so even a zero wait makes one attempt. An
    // existing but empty file counts as not ready.
    auto content = read_file(path);
    if (content && !content->empty()) return content;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'. Empty text gives '', still one argument.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

}  // namespace test_support
