// The folder window of a save: GTK's native folder chooser, run on the window's thread.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "preview/call/caller.hpp"
#include "preview/plan_doc/picker.hpp"

namespace preview::shell {

inline constexpr std::string_view CHOOSE = "_Choose";
inline constexpr std::string_view PICKER_DROPPED = "the folder window closed without an answer";

class GtkFolderPicker final : public plan_doc::FolderPicker {
 public:
  explicit GtkFolderPicker(std::shared_ptr<Window> window) : window_(std::move(window)) {}

  // Blocks the calling worker thread until the person chooses or closes the window. It opens in
  // the folder chosen last in this run while that is there, else in start. In its location
  // entry, a folder's path followed by Return chooses that folder.
  std::expected<plan_doc::Pick, std::string> pick(
      const std::string& title, const std::optional<std::filesystem::path>& start) override;

 private:
  std::shared_ptr<Window> window_;
  std::mutex mutex_;  // held only to read or replace last_
  std::optional<std::filesystem::path> last_;
};

}  // namespace preview::shell
