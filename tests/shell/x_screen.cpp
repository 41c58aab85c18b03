/*
 * Finds a process's window over one X connection and copies its pixels, then reduces or stores
 * those copies without touching the display again. A window id from the search feeds the capture,
 * and its picture goes either to a PNG file or to a small grey map that is compared with another
 * one. The connection may fail to open, so the window and picture calls need a display that
 * opened.
 */
#include "x_screen.hpp"

#include <cstdlib>

#include <cairo.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace shell_test {

XScreen::XScreen() : display_(XOpenDisplay(nullptr)) {}

XScreen::~XScreen() {
  if (display_) XCloseDisplay(display_);
}

std::optional<unsigned long> XScreen::window_of(pid_t pid) {
  // The atom is looked up, not created: None means no client has named this property yet, so no
  // window can carry it.
  Atom wm_pid = XInternAtom(display_, "_NET_WM_PID", True);
  if (wm_pid == None) return std::nullopt;
  Window root, parent;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
    return std::nullopt;
  }
  std::optional<unsigned long> found;
  // Only direct children of the root are looked at, in stacking order from the bottom, and the
  // first match ends the search.
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    // Xlib returns 32-bit properties as an array of long, so the value is read at that width and
    // then narrowed to pid_t.
    if (XGetWindowProperty(display_, children[i], wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && items == 1 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid) {
      XWindowAttributes attributes;
      // A process can own several windows; unmapped ones and those at most 200 pixels wide are
      // passed over.
      if (XGetWindowAttributes(display_, children[i], &attributes) &&
          attributes.map_state == IsViewable && attributes.width > 200) {
        found = children[i];
      }
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

std::optional<XScreen::Picture> XScreen::picture(unsigned long window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
  // The server refuses this with BadMatch unless the window is viewable and lies within the
  // screen.
  XImage* image = XGetImage(display_, window, 0, 0, unsigned(attributes.width),
                            unsigned(attributes.height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Picture out;
  out.width = attributes.width;
  out.height = attributes.height;
  out.bgra.resize(std::size_t(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      std::uint8_t* at = &out.bgra[(std::size_t(y) * out.width + x) * 4];
      at[0] = pixel & 0xff;
      at[1] = pixel >> 8 & 0xff;
      at[2] = pixel >> 16 & 0xff;
      // Alpha is forced to opaque, so the colours also count as premultiplied, which cairo's
      // ARGB32 expects.
      at[3] = 0xff;
    }
  }
  XDestroyImage(image);
  return out;
}

std::vector<std::uint8_t> blocks(const XScreen::Picture& picture) {
  // Whole blocks only: 1285x723 gives 160 by 90, leaving out the last 5 columns and 3 rows. Under
  // 8 pixels either way, the map is empty.
  const int bw = picture.width / 8, bh = picture.height / 8;
  std::vector<std::uint8_t> out(std::size_t(bw) * bh);
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      unsigned sum = 0;
      for (int y = by * 8; y < by * 8 + 8; ++y) {
        for (int x = bx * 8; x < bx * 8 + 8; ++x) {
          const std::uint8_t* at = &picture.bgra[(std::size_t(y) * picture.width + x) * 4];
          sum += (unsigned(at[0]) + at[1] + at[2]) / 3;
        }
      }
      out[std::size_t(by) * bw + bx] = std::uint8_t(sum / 64);
    }
  }
  return out;
}

bool same_picture(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return false;
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differ += std::abs(int(a[i]) - int(b[i])) > 12;
  // At most one block in 200 may differ by more than 12 levels: of 14400 blocks, 72 still pass and
  // 73 do not.
  return differ * 200 <= a.size();
}

bool save_png(const XScreen::Picture& picture, const std::string& path) {
  // The pixels are cairo's own layout on a little-endian machine: blue, green, red, alpha.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, picture.width);
  // Rows in the picture are packed without padding, so cairo must agree on that stride to read
  // them in place.
  if (stride != picture.width * 4) return false;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(picture.bgra.data()), CAIRO_FORMAT_ARGB32, picture.width,
      picture.height, stride);
  bool saved = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return saved;
}

}  // namespace shell_test
