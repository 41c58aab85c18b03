/*
 * Walks the pattern once, copying literal text and swapping in arguments until placeholders or
 * arguments run out.
 */
#include "text/fill.hpp"

namespace text {

namespace {
constexpr std::string_view PLACEHOLDER = "{}";
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
  std::string out;
  out.reserve(pattern.size());
  auto next = arguments.begin();
  while (next != arguments.end()) {
    const auto at = pattern.find(PLACEHOLDER);
    // Surplus arguments are dropped: "a{}" with "x" and "y" gives "ax".
    if (at == std::string_view::npos) break;
    out.append(pattern.substr(0, at));
    out.append(*next++);
    pattern.remove_prefix(at + PLACEHOLDER.size());
  }
  out.append(pattern);
  return out;
}

}  // namespace text
