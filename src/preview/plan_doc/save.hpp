// Saving a document into a folder without ever replacing a file that is already there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "preview/problem/problem.hpp"

namespace preview::plan_doc {

// The n-th name tried for a file: the name itself for 1, else "{stem} {n}.md", the stem being
// the name without a final ".md".
std::string numbered_name(std::string_view file_name, std::uint64_t n);

// Creates the first of folder/numbered_name(name, 1, 2, ...) that does not exist yet, creating
// it exclusively so that neither a save at the same moment nor another program can be
// overwritten, and writes the text into it. Returns the path written. Fails with the export
// problem and the details "{path}: {system error}".
[[nodiscard]] Result<std::filesystem::path> save_new_file(const std::filesystem::path& folder,
                                                          std::string_view file_name,
                                                          std::string_view text);

}  // namespace preview::plan_doc
