// The platform seams of the headless front end: files in the settings folder, fixed answers.
#pragma once

#include <filesystem>

#include "preview/plan_doc/picker.hpp"
#include "preview/state/app_state.hpp"

namespace preview::headless {

// The preview ID kept in the settings folder, every folder window answered with `pick`.
state::Seams seams(const std::filesystem::path& folder, plan_doc::Pick pick);

}  // namespace preview::headless
