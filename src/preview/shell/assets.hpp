// The page's files as compiled into the program: path, content type and bytes of each.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace preview::shell {

struct Asset {
  std::string_view path;  // as the page asks for it: "/preview.html", "/assets/..."
  std::string_view content_type;
  std::span<const std::uint8_t> bytes;
};

using Assets = std::span<const Asset>;

}  // namespace preview::shell
