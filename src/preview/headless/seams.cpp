#include "preview/headless/seams.hpp"

#include <memory>

#include "preview/ids/ids.hpp"

namespace preview::headless {

state::Seams seams(const std::filesystem::path& folder, plan_doc::Pick pick) {
  state::Seams made;
  made.ids = std::make_shared<ids::FileStore>(folder);
  made.picker = std::make_shared<plan_doc::FixedPicker>(std::move(pick));
  return made;
}

}  // namespace preview::headless
