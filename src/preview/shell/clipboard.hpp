// The clipboard of a copied document: GTK's, set on the window's thread.
#pragma once

#include <memory>

#include "preview/call/caller.hpp"
#include "preview/plan_doc/clipboard.hpp"

namespace preview::shell {

class GtkClipboard final : public plan_doc::Clipboard {
 public:
  explicit GtkClipboard(std::shared_ptr<Window> window) : window_(std::move(window)) {}
  // The app holds the text on the desktop's clipboard (and hands it to a clipboard manager, where
  // one runs, so it outlives the app).
  std::expected<void, std::string> put(const std::string& text) override;

 private:
  std::shared_ptr<Window> window_;
};

}  // namespace preview::shell
