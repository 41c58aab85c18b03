// Whole-file reads and in-place writes with the system's error text on failure.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace preview::report {

std::expected<std::string, std::string> read_file(const std::filesystem::path& file);

// The settings folder's own files are small; anyone may have put something else in their place.
inline constexpr std::size_t FOLDER_FILE_LIMIT = 4096;
inline constexpr std::string_view NOT_A_FILE = "not a regular file";
inline constexpr std::string_view TOO_LONG = "longer than 4096 bytes";

// A file of the settings folder: a symbolic link is not followed, a FIFO or device is not waited
// on, and only a regular file of at most FOLDER_FILE_LIMIT bytes is read.
std::expected<std::string, std::string> read_folder_file(const std::filesystem::path& file);

// Creates or truncates the file and writes all of the text (no temporary file). A symbolic
// link, FIFO or device in its place is refused, not written through.
std::expected<void, std::string> write_file(const std::filesystem::path& file,
                                            std::string_view text);

}  // namespace preview::report
