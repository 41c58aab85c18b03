#include "preview/server/fill.hpp"

namespace preview::server {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
  std::string out;
  out.reserve(pattern.size());
  auto next = arguments.begin();
  std::size_t at = 0;
  while (at < pattern.size()) {
    std::size_t hole = pattern.find("{}", at);
    if (hole == std::string_view::npos || next == arguments.end()) {
      out += pattern.substr(at);
      break;
    }
    out += pattern.substr(at, hole - at);
    out += *next++;
    at = hole + 2;
  }
  return out;
}

std::string exit_code_text(const std::optional<int>& code) {
  if (!code) return "None";
  return "Some(" + std::to_string(*code) + ")";
}

}  // namespace preview::server
