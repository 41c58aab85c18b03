// The folder picker: a platform facility that asks the person for a folder and may block.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace preview::plan_doc {

struct Cancelled {};
// A folder was chosen, but it has no file system path (a remote location); holds what it is.
struct NotAPath {
  std::string name;
};
using Pick = std::variant<std::filesystem::path, Cancelled, NotAPath>;

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Blocks until the person chooses or closes the window; fails with the picker's error text.
  // Called on a worker thread, never the window's.
  virtual std::expected<Pick, std::string> pick(
      const std::string& title, const std::optional<std::filesystem::path>& start) = 0;
};

// Answers every pick with the same folder, or cancels: the picker of the headless front end.
class FixedPicker final : public FolderPicker {
 public:
  explicit FixedPicker(Pick answer) : answer_(std::move(answer)) {}
  std::expected<Pick, std::string> pick(const std::string&,
                                        const std::optional<std::filesystem::path>&) override {
    return answer_;
  }

 private:
  Pick answer_;
};

// Where a folder window starts when this run has saved nothing yet: the person's Documents
// folder as the system reports it, else their home folder, if either is there.
std::optional<std::filesystem::path> documents_folder();

}  // namespace preview::plan_doc
