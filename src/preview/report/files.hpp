// Whole-file reads and in-place writes with the system's error text on failure.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace preview::report {

std::expected<std::string, std::string> read_file(const std::filesystem::path& file);

// Creates or truncates the file and writes all of the text (no temporary file).
std::expected<void, std::string> write_file(const std::filesystem::path& file,
                                            std::string_view text);

}  // namespace preview::report
