// The processes below a process, as /proc shows them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace shell_test {

// Every process the root started, at any depth; the root itself not included.
std::vector<pid_t> descendants(pid_t root);

// The program a process runs: its first argument, or empty once it has gone.
std::string program_of(pid_t pid);

}  // namespace shell_test
