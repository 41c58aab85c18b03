// How a child's exit code is written in problem texts.
#pragma once

#include <optional>
#include <string>

namespace runtime {

// "Some(N)" for an exit code, "None" for a program ended by a signal.
std::string exit_code_text(const std::optional<int>& code);

}  // namespace runtime
