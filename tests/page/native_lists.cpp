// Writes the lists the page keeps its own copy of, for the page's tests to compare with: the
// command names, the closed lists the page sends or reads, and the general message.
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "preview/commands/registry.hpp"
#include "preview/feedback/feedback.hpp"
#include "preview/plan_doc/documents.hpp"
#include "preview/problem/problem.hpp"
#include "preview/report/report.hpp"
#include "preview/report/settings.hpp"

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
  lists["problemKinds"] = preview::PROBLEM_KINDS.texts();
  lists["keeps"] = preview::plan_doc::KEEPS.texts();
  lists["settings"] = preview::report::SETTINGS.texts();
  lists["feedbackKinds"] = preview::feedback::KINDS.texts();
  lists["eventTypes"] = preview::report::EVENTS.texts();
  lists["generalMessage"] = preview::GENERAL_MESSAGE;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << lists.dump(2) << '\n';
  return out.flush() ? 0 : 1;
}
