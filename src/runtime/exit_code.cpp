/*
 * Formats an optional exit code as text.
 */
#include "runtime/exit_code.hpp"

namespace runtime {

std::string exit_code_text(const std::optional<int>& code) {
  // Tests presence, not value: 0 gives "Some(0)".
  if (!code) return "None";
  return "Some(" + std::to_string(*code) + ")";
}

}  // namespace runtime
