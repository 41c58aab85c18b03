// The one list of commands: every module's commands meet here, and only here.
#pragma once

#include <span>
#include <string_view>

#include "preview/call/command.hpp"

namespace preview::commands {

// The commands, in the order the page's table lists them, then the ones added since.
std::span<const call::Command> command_list();

// The command of exactly this name (case included), or null.
const call::Command* find_command(std::string_view name);

}  // namespace preview::commands
