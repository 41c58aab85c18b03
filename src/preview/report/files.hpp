// Whole-file reads and in-place writes with the system's error text on failure.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace preview::report {

// The settings folder and its files are the person's alone, whatever the umask: anyone else who
// could write them could switch reports to always, or plant a report.
inline constexpr mode_t PRIVATE_FOLDER = 0700;
inline constexpr mode_t PRIVATE_FILE = 0600;

std::expected<std::string, std::string> read_file(const std::filesystem::path& file);

// The settings folder's own files are small; anyone may have put something else in their place.
inline constexpr std::size_t FOLDER_FILE_LIMIT = 4096;
inline constexpr std::string_view NOT_A_FILE = "not a regular file";
inline constexpr std::string_view TOO_LONG = "longer than 4096 bytes";

// A file of the settings folder: a symbolic link is not followed, a FIFO or device is not waited
// on, and only a regular file of at most FOLDER_FILE_LIMIT bytes is read.
std::expected<std::string, std::string> read_folder_file(const std::filesystem::path& file);

// Creates or truncates the file and writes all of the text (no temporary file); the file is left
// readable and writable by its owner alone. A symbolic link, FIFO or device in its place is
// refused, not written through.
std::expected<void, std::string> write_file(const std::filesystem::path& file,
                                            std::string_view text);

}  // namespace preview::report
