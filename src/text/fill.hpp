// Filling "{}" templates, the one way every module builds its texts from their constants.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace text {

// The template with each "{}" replaced by the next argument, in order; arguments are not
// rescanned, and placeholders beyond the arguments stay as they are.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments);

}  // namespace text
