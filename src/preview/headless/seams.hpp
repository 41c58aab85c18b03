// The platform seams of the headless front end: files in the settings folder, fixed answers.
#pragma once

#include <filesystem>
#include <string>

#include "preview/plan_doc/picker.hpp"
#include "preview/state/app_state.hpp"

namespace preview::headless {

// The preview ID kept in the settings folder, every folder window answered with `pick`, the
// waitlist opened by running `opener`, and this machine's own facts.
state::Seams seams(const std::filesystem::path& folder, plan_doc::Pick pick, std::string opener);

}  // namespace preview::headless
