// Stand-in security and secret-tool programs that keep one item in a folder and log every run.
#pragma once

#include <string>
#include <vector>

#include "support/stand_in.hpp"

namespace ids_test {

struct Run {
  std::vector<std::string> args;
  std::string input;
};

// A folder with the stand-in, its item file ("item") and its log of runs.
struct StandIn {
  test_support::TempDir dir;
  std::string program;

  // Every run so far: its arguments and what it read on standard input.
  std::vector<Run> runs() const;
  void set_item(const std::string& value) const;
  std::optional<std::string> item() const;
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

// security: find prints the item and a newline, or exits 44; add stores its -w value.
// extra_find / extra_add run first in their branch (to fail, sleep, or store something else).
void make_security(StandIn& s, const std::string& extra_find = "",
                   const std::string& extra_add = "");

// secret-tool: lookup prints the item, or exits 1 silently; store keeps standard input.
void make_secret_tool(StandIn& s, const std::string& extra_lookup = "",
                      const std::string& extra_store = "");

}  // namespace ids_test
