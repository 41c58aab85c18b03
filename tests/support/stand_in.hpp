// Temporary folders and stand-in programs that tests write and run in place of system tools.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace test_support {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes an executable /bin/sh script named name into dir with the given body; returns its path.
std::filesystem::path write_program(const std::filesystem::path& dir, std::string_view name,
                                    std::string_view body);

// Writes a file, replacing what was there.
void write_file(const std::filesystem::path& path, std::string_view content);

// The whole file, or none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// The file's content once it exists and is not empty, polling until the deadline.
std::optional<std::string> wait_for_file(const std::filesystem::path& path,
                                         std::chrono::milliseconds within);

// Quotes a text for a /bin/sh script.
std::string shell_quote(std::string_view text);

}  // namespace test_support
