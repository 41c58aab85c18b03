// The clipboard: a platform facility that takes a text for other programs to paste.
#pragma once

#include <expected>
#include <string>

namespace preview::plan_doc {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Puts the text on the clipboard, replacing what was there; fails with the reason. May block;
  // called on a worker thread, never the window's.
  virtual std::expected<void, std::string> put(const std::string& text) = 0;
};

}  // namespace preview::plan_doc
