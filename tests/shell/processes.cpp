/*
 * Finds the processes below a given one, and the program each runs, by reading /proc. One scan
 * maps parents to children, and that map is then walked from the root down.
 */
#include "processes.hpp"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace shell_test {

std::vector<pid_t> descendants(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      // The name in parentheses may hold spaces; the parent follows the state after it.
      auto close = line.rfind(')');
      // A process that ended during the scan leaves an empty line and is skipped.
      if (close == std::string::npos) continue;
      // Skips the parenthesis and the space: "42 (a b) S 7" leaves "S 7", so the parent is 7.
      std::istringstream rest(line.substr(close + 2));
      char state;
      pid_t parent;
      rest >> state >> parent;
      children.emplace(parent, pid);
    }
    closedir(proc);
  }
  std::vector<pid_t> out = {root};
  // The list grows while it is walked, so grandchildren are reached too; an index survives the
  // reallocation that would break an iterator.
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto [from, to] = children.equal_range(out[i]);
    for (auto it = from; it != to; ++it) out.push_back(it->second);
  }
  out.erase(out.begin());
  return out;
}

std::string program_of(pid_t pid) {
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  std::string program;
  std::getline(cmdline, program, '\0');
  return program;
}

}  // namespace shell_test
