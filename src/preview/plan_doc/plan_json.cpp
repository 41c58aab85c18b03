/*
 * Converts a plan to JSON and back. Writing cannot meet a wrong shape, while reading checks the
 * object, then each member, then each step, and stops at the first mismatch with a message that
 * says where it is.
 */
#include "preview/plan_doc/plan_json.hpp"

#include "text/fill.hpp"

namespace preview::plan_doc {

namespace {

constexpr std::string_view APPROACH_KEY = "approach";
constexpr std::string_view NEXT_STEPS_KEY = "nextSteps";

// The library's own type errors do not say which member they are about.
constexpr std::string_view NOT_AN_OBJECT = "the plan must be an object, not {}";
constexpr std::string_view MISSING_MEMBER = "missing member \"{}\"";
constexpr std::string_view WRONG_TYPE = "member \"{}\" must be {}, not {}";
constexpr std::string_view A_STRING = "a string";
constexpr std::string_view AN_ARRAY = "an array";

// Names the JSON type that was found, such as "number" or "null", not its value.
std::unexpected<std::string> wrong_type(std::string_view member, std::string_view wanted,
                                        const nlohmann::json& found) {
  return std::unexpected(text::fill(WRONG_TYPE, {member, wanted, found.type_name()}));
}

}  // namespace

// The ordered type keeps insertion order, so approach comes before nextSteps in the output.
nlohmann::ordered_json to_json(const WrittenPlan& plan) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out[APPROACH_KEY] = plan.approach;
  out[NEXT_STEPS_KEY] = plan.next_steps;
  return out;
}

std::expected<WrittenPlan, std::string> plan_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected(text::fill(NOT_AN_OBJECT, {value.type_name()}));
  const auto approach = value.find(APPROACH_KEY);
  if (approach == value.end()) return std::unexpected(text::fill(MISSING_MEMBER, {APPROACH_KEY}));
  if (!approach->is_string()) return wrong_type(APPROACH_KEY, A_STRING, *approach);
  const auto steps = value.find(NEXT_STEPS_KEY);
  if (steps == value.end()) return std::unexpected(text::fill(MISSING_MEMBER, {NEXT_STEPS_KEY}));
  if (!steps->is_array()) return wrong_type(NEXT_STEPS_KEY, AN_ARRAY, *steps);

  // An empty array passes and gives a plan without steps; write_plan is what refuses that.
  WrittenPlan plan{approach->get<std::string>(), {}};
  for (std::size_t i = 0; i < steps->size(); ++i) {
    const auto& step = (*steps)[i];
    // One bad step rejects the whole plan. For ["Draw it", 5] the error is: member "nextSteps[1]"
    // must be a string, not number. The index counts from 0.
    if (!step.is_string())
      return wrong_type(std::string(NEXT_STEPS_KEY) + "[" + std::to_string(i) + "]", A_STRING,
                        step);
    plan.next_steps.push_back(step.get<std::string>());
  }
  return plan;
}

}  // namespace preview::plan_doc
