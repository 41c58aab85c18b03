#include "service/scripted/plan.hpp"

#include "interview/write.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"

namespace service::scripted {

namespace {

using text::fill;

constexpr std::string_view APP = "the app";
constexpr std::string_view APPROACH_START =
    "Keep the first version of {} small and aimed at the people it's for{}.";
constexpr std::string_view APPROACH_IDEA = " Build the core of the idea first: {}.";
constexpr std::string_view APPROACH_WHY = " Let the reason behind it guide what comes first: {}.";
constexpr std::string_view APPROACH_FEEL =
    " Check every screen against the feel you described ({}), and make sure it runs where it "
    "needs to{}.";
constexpr std::string_view APPROACH_DONE =
    " Stop adding features once it does what you said done means: {}.";
constexpr std::string_view APPROACH_END =
    " Anything beyond that goes on a list for the next version.";

constexpr std::string_view STEP_IDEA = "Write one sentence that says what {} does: {}.";
constexpr std::string_view STEP_AUDIENCE =
    "Talk to two or three of the people it's for ({}) and check that it solves a real problem "
    "for them.";
constexpr std::string_view STEP_WHY =
    "Write down why you want it ({}) and use that to decide what to leave out.";
constexpr std::string_view STEP_PLATFORM = "Set up a starter project for where it runs: {}.";
constexpr std::string_view STEP_FEEL = "Sketch the main screens and check that they feel {}.";
constexpr std::string_view STEP_DONE =
    "Build the smallest version that meets your finish line: {}.";
constexpr std::string_view STEP_TRY =
    "Try it with a few real users, note what confuses them, and fix the biggest problems before "
    "adding anything new.";
constexpr std::string_view STEP_LATER = "List the features you'll leave for a later version.";
constexpr std::string_view STEP_DEMO = "Pick a date for a first demo and work back from it.";
constexpr std::string_view STEP_SKETCH = "Sketch the one screen people will use most.";

constexpr std::size_t FEWEST_STEPS = 4;

// A summary value as a clause inside a sentence: trimmed, lines joined, no closing mark.
std::string clause(std::string_view value) {
  std::string out;
  for (const auto piece : text::split_spaces(value)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  while (!out.empty() && (out.back() == '.' || out.back() == '!' || out.back() == '?'))
    out.pop_back();
  return out;
}

std::string in_brackets(const std::string& value) {
  return value.empty() ? "" : " (" + value + ")";
}

}  // namespace

WrittenPlan write_plan(const interview::Summary& summary) {
  const auto title = clause(summary.title);
  const auto idea = clause(summary.idea), audience = clause(summary.audience),
             why = clause(summary.why), feel = clause(summary.feel),
             platform = clause(summary.platform), done = clause(summary.done);
  const std::string name = title.empty() ? std::string(APP) : title;

  WrittenPlan plan;
  plan.approach = fill(APPROACH_START, {name, in_brackets(audience)});
  if (!idea.empty()) plan.approach += fill(APPROACH_IDEA, {idea});
  if (!why.empty()) plan.approach += fill(APPROACH_WHY, {why});
  if (!feel.empty()) plan.approach += fill(APPROACH_FEEL, {feel, in_brackets(platform)});
  if (!done.empty()) plan.approach += fill(APPROACH_DONE, {done});
  plan.approach += APPROACH_END;

  auto& steps = plan.next_steps;
  if (!idea.empty()) steps.push_back(fill(STEP_IDEA, {name, idea}));
  if (!audience.empty()) steps.push_back(fill(STEP_AUDIENCE, {audience}));
  if (!why.empty()) steps.push_back(fill(STEP_WHY, {why}));
  if (!platform.empty()) steps.push_back(fill(STEP_PLATFORM, {platform}));
  if (!feel.empty()) steps.push_back(fill(STEP_FEEL, {feel}));
  if (!done.empty()) steps.push_back(fill(STEP_DONE, {done}));
  steps.emplace_back(STEP_TRY);
  for (const auto extra : {STEP_SKETCH, STEP_LATER, STEP_DEMO}) {
    if (steps.size() >= FEWEST_STEPS) break;
    steps.emplace_back(extra);
  }
  return plan;
}

}  // namespace service::scripted
