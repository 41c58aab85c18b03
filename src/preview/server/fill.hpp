// How the service client writes an exit code in its problem texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace preview::server {

// "Some(N)" for an exit code, "None" for a program ended by a signal.
std::string exit_code_text(const std::optional<int>& code);

}  // namespace preview::server
