/*
 * Fills the state's platform seams with this front end's choices; the FileStore made here only
 * forms its path, so the ID file is not read or written until the store is used.
 */
#include "preview/headless/seams.hpp"

#include <memory>

#include "preview/ids/store.hpp"
#include "preview/plan_doc/waitlist.hpp"
#include "preview/report/machine_facts.hpp"

namespace preview::headless {

state::Seams seams(const std::filesystem::path& folder, plan_doc::Pick pick, std::string opener) {
  state::Seams made;
  made.ids = std::make_shared<ids::FileStore>(folder);
  made.picker = std::make_shared<plan_doc::FixedPicker>(std::move(pick));
  made.waitlist = std::make_shared<plan_doc::ProgramOpener>(std::move(opener));
  made.machine = std::make_shared<report::LinuxFacts>();
  return made;
}

}  // namespace preview::headless
