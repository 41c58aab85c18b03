// WrittenPlan as JSON: {approach, nextSteps}.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "preview/plan_doc/written_plan.hpp"

namespace preview::plan_doc {

nlohmann::ordered_json to_json(const WrittenPlan& plan);

// Both members are required; others are ignored. The error names the member.
std::expected<WrittenPlan, std::string> plan_from_json(const nlohmann::json& value);

}  // namespace preview::plan_doc
