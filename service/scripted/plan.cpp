#include "service/scripted/plan.hpp"

#include "text/fill.hpp"
#include "text/text.hpp"

namespace service::scripted {

namespace {

using text::fill;

// The person's words go in quotation marks, so any answer (a fragment, several sentences, a
// question) reads as what they said; at the end of a sentence the closing mark goes inside.
constexpr std::string_view APP = "the app";
constexpr std::string_view QUOTED = "\u201c{}\u201d";
constexpr std::string_view QUOTED_ASIDE = " (\u201c{}\u201d)";

constexpr std::string_view APPROACH_START =
    "Keep the first version of {} small and aimed at the people it's for{}.";
constexpr std::string_view APPROACH_IDEA = " Build the core of the idea first: {}";
constexpr std::string_view APPROACH_WHY = " Let the reason behind it guide what comes first: {}";
constexpr std::string_view APPROACH_FEEL =
    " Check every screen against the feel you described{}, and make sure it runs where it needs "
    "to{}.";
constexpr std::string_view APPROACH_DONE =
    " Stop adding features once it does what you said done means: {}";
constexpr std::string_view APPROACH_END =
    " Anything beyond that goes on a list for the next version.";

constexpr std::string_view STEP_IDEA =
    "Write one sentence that says what {} does, starting from your own words: {}";
constexpr std::string_view STEP_AUDIENCE =
    "Talk to two or three of the people it's for{} and check that it solves a real problem for "
    "them.";
constexpr std::string_view STEP_WHY =
    "Write down why you want it{} and use that to decide what to leave out.";
constexpr std::string_view STEP_PLATFORM = "Set up a starter project for where it runs: {}";
constexpr std::string_view STEP_FEEL =
    "Sketch the main screens and check that they have the feel you described: {}";
constexpr std::string_view STEP_DONE = "Build the smallest version that meets your finish line: {}";
constexpr std::string_view STEP_TRY =
    "Try it with a few real users, note what confuses them, and fix the biggest problems before "
    "adding anything new.";
constexpr std::string_view STEP_LATER = "List the features you'll leave for a later version.";
constexpr std::string_view STEP_DEMO = "Pick a date for a first demo and work back from it.";
constexpr std::string_view STEP_SKETCH = "Sketch the one screen people will use most.";

constexpr std::size_t FEWEST_STEPS = 4;

bool closing_mark(char c) {
  return c == '.' || c == '!' || c == '?';
}

// A summary value on one line, trimmed, with the full stops at its end taken off.
std::string clause(std::string_view value) {
  std::string out;
  for (const auto piece : text::split_spaces(value)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

// The person's words ending a sentence: their own ! or ?, or a full stop, inside the quotes.
std::string quoted_end(const std::string& words) {
  return fill(QUOTED, {closing_mark(words.back()) ? words : words + "."});
}

// The person's words in brackets inside a sentence, or nothing.
std::string aside(const std::string& words) {
  return words.empty() ? "" : fill(QUOTED_ASIDE, {words});
}

}  // namespace

WrittenPlan write_plan(const interview::Summary& summary) {
  const auto title = clause(summary.title);
  const auto idea = clause(summary.idea), audience = clause(summary.audience),
             why = clause(summary.why), feel = clause(summary.feel),
             platform = clause(summary.platform), done = clause(summary.done);
  // The title is the person's too: named in quotes, it fits wherever a name does.
  const std::string name = title.empty() ? std::string(APP) : fill(QUOTED, {title});

  WrittenPlan plan;
  plan.approach = fill(APPROACH_START, {name, aside(audience)});
  if (!idea.empty()) plan.approach += fill(APPROACH_IDEA, {quoted_end(idea)});
  if (!why.empty()) plan.approach += fill(APPROACH_WHY, {quoted_end(why)});
  if (!feel.empty()) plan.approach += fill(APPROACH_FEEL, {aside(feel), aside(platform)});
  if (!done.empty()) plan.approach += fill(APPROACH_DONE, {quoted_end(done)});
  plan.approach += APPROACH_END;

  auto& steps = plan.next_steps;
  if (!idea.empty()) steps.push_back(fill(STEP_IDEA, {name, quoted_end(idea)}));
  if (!audience.empty()) steps.push_back(fill(STEP_AUDIENCE, {aside(audience)}));
  if (!why.empty()) steps.push_back(fill(STEP_WHY, {aside(why)}));
  if (!platform.empty()) steps.push_back(fill(STEP_PLATFORM, {quoted_end(platform)}));
  if (!feel.empty()) steps.push_back(fill(STEP_FEEL, {quoted_end(feel)}));
  if (!done.empty()) steps.push_back(fill(STEP_DONE, {quoted_end(done)}));
  steps.emplace_back(STEP_TRY);
  for (const auto extra : {STEP_SKETCH, STEP_LATER, STEP_DEMO}) {
    if (steps.size() >= FEWEST_STEPS) break;
    steps.emplace_back(extra);
  }
  return plan;
}

}  // namespace service::scripted
