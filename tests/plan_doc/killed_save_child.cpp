// Saves a document and is killed (SIGKILL) at the step named in its arguments:
// killed_save_child FOLDER STEP BYTES [named]
#include <csignal>
#include <string>

#include "preview/plan_doc/save.hpp"

namespace {

std::string kill_at;

void at_step(std::string_view step) {
  if (step == kill_at) std::raise(SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 64;
  kill_at = argv[2];
  namespace plan_doc = preview::plan_doc;
  plan_doc::detail::save_hooks.step = at_step;
  plan_doc::detail::save_hooks.named_only = argc > 4 && std::string(argv[4]) == "named";
  const std::string document(std::stoul(argv[3]), 'd');
  const auto saved = plan_doc::save_new_file(argv[1], "My app plan.md", document);
  return saved ? 0 : 1;
}
