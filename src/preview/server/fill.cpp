/*
 * Spells an optional exit code as text: 28 gives "Some(28)".
 */
#include "preview/server/fill.hpp"

namespace preview::server {

std::string exit_code_text(const std::optional<int>& code) {
  if (!code) return "None";
  return "Some(" + std::to_string(*code) + ")";
}

}  // namespace preview::server
