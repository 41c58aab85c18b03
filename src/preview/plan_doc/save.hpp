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

// Writes the text to a file of its own in the folder, syncs it, then gives it the first of
// folder/numbered_name(name, 1, 2, ...) that does not exist yet, never replacing a file (not a
// save at the same moment, nor another program's): the document is whole under its name or not
// there at all. Returns the path written. Fails with the export problem and the details
// "{path}: {system error}".
[[nodiscard]] Result<std::filesystem::path> save_new_file(const std::filesystem::path& folder,
                                                          std::string_view file_name,
                                                          std::string_view text);

namespace detail {
// For tests: a call at each step of a save ("created", "written", "synced", "linked" where the
// name is given by link, "named"), and the file with a hidden name in place of one without.
struct SaveHooks {
  void (*step)(std::string_view) = nullptr;
  bool named_only = false;
};
extern SaveHooks save_hooks;
}  // namespace detail

}  // namespace preview::plan_doc
