// Writes the lists the page keeps its own copy of, for the page's tests to compare with: the
// command names, the problem kinds and the general message.
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "preview/commands/registry.hpp"
#include "preview/problem/problem.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: native_lists FILE\n";
    return 2;
  }
  nlohmann::ordered_json lists;
  lists["commands"] = nlohmann::ordered_json::array();
  for (const auto& command : preview::commands::command_list()) {
    lists["commands"].push_back(command.name);
  }
  lists["problemKinds"] = nlohmann::ordered_json::array();
  for (const auto kind : preview::PROBLEM_KINDS)
    lists["problemKinds"].push_back(preview::kind_name(kind));
  lists["generalMessage"] = preview::GENERAL_MESSAGE;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << lists.dump(2) << '\n';
  return out.flush() ? 0 : 1;
}
