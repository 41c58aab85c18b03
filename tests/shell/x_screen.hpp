// The X display as another program sees it: finding a process's window, reading its picture.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace shell_test {

class XScreen {
 public:
  XScreen();
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;
  bool ok() const { return display_ != nullptr; }

  // The viewable top-level window that the process put up, if any.
  std::optional<unsigned long> window_of(pid_t pid);

  struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
  };
  std::optional<Picture> picture(unsigned long window);

 private:
  Display* display_;
};

// The mean grey level of each 8x8 block: cheap to keep for every frame.
std::vector<std::uint8_t> blocks(const XScreen::Picture& picture);
// Whether two block maps show the same picture, up to a blinking caret.
bool same_picture(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
// Writes the picture as a PNG file; says whether it could.
bool save_png(const XScreen::Picture& picture, const std::string& path);

}  // namespace shell_test
