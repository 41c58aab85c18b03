// Filling "{}" templates for the service client's problem texts.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace preview::server {

// The template with each "{}" replaced by the next argument, in order; arguments are not
// rescanned, and placeholders beyond the arguments stay as they are.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments);

// "Some(N)" for an exit code, "None" for a program ended by a signal.
std::string exit_code_text(const std::optional<int>& code);

}  // namespace preview::server
