#include "service/scripted/plan.hpp"

#include <algorithm>
#include <array>

#include "service/scripted/knowledge.hpp"
#include "service/scripted/wording.hpp"
#include "service/scripted/write_up.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"
#include "voice/voice.hpp"

namespace service::scripted {

namespace {

using text::fill;

constexpr std::string_view APP = "the app";
constexpr std::string_view NAMED = "\u201c{}\u201d";

constexpr std::string_view APPROACH_WHAT = "Build {} first as {}{}.";
constexpr std::string_view APPROACH_OFFLINE = ", kept on the device with no account";
constexpr std::string_view APPROACH_INPUTS =
    " Start with what it takes in ({}), then the one path people will use most";
constexpr std::string_view APPROACH_NO_INPUTS = " Start with the one path people will use most";
constexpr std::string_view APPROACH_FEEL = ", and give it the feel that was asked for: {}.";
constexpr std::string_view APPROACH_PLAIN_FEEL =
    ", and keep the design plain until the feel is settled.";
constexpr std::string_view APPROACH_DONE =
    " It is ready when the {} of the finish line pass; everything else waits for a second "
    "version.";
constexpr std::string_view APPROACH_NO_DONE =
    " Everything beyond that one path waits for a second version.";
constexpr std::string_view APPROACH_OPEN = " Settle {} before the first screen is built.";

constexpr std::string_view STEP_OPEN =
    "Settle the open questions first: {}. For each, write down two or three options and pick one "
    "with {}.";
constexpr std::string_view THE_PEOPLE = "the people it's for";
constexpr std::string_view STEP_INPUTS =
    "Build the part that takes in {} first, and test it with five real samples, one of them messy "
    "(a blank field, an odd character, a very long entry).";
constexpr std::string_view STEP_CORE =
    "Build the core of {} end to end ({}), with just enough screens to use it and real sample "
    "data from the first day.";
constexpr std::string_view STEP_CORE_NAMED =
    "Build the core of {} end to end, with just enough screens to use it and real sample data "
    "from the first day.";
constexpr std::string_view STEP_NO_IDEA =
    "Build the smallest version that does one useful thing end to end, with real sample data "
    "from the first day.";
constexpr std::string_view STEP_FEEL = "Design for the feel ({}): {}.";
constexpr std::string_view STEP_PLAIN_FEEL =
    "Until the feel is settled, keep the design plain: {}.";
constexpr std::string_view STEP_AUDIENCE =
    "Show an early build to {} for ten minutes each, and note where they hesitate or ask what to "
    "do.";
constexpr std::string_view STEP_WHY =
    "Keep the reason in view ({}): a feature that doesn't serve it waits for the second version.";
constexpr std::string_view STEP_CHECKS =
    "Write the finish line as checks and run each one before calling the first version done: {}.";
constexpr std::string_view STEP_NO_CHECKS =
    "Once the finish line is settled, write it as two or three checks anyone can run, such as a "
    "person finishing the main task without help.";

constexpr std::string_view CHECK_ONE = "check";
constexpr std::string_view CHECK_MANY = "{} checks";
constexpr std::array<std::string_view, 9> COUNTS = {"no",   "one", "two",   "three", "four",
                                                    "five", "six", "seven", "eight"};
constexpr std::size_t CHECK_WORDS = 9;
constexpr std::size_t IDEA_WORDS =
    3;  // fewer, and the idea in brackets names no more than "a tool"
constexpr std::array<std::string_view, 16> DANGLING = {"a",  "an",   "the", "and",  "or", "but",
                                                       "of", "to",   "for", "with", "in", "on",
                                                       "at", "from", "by",  "so"};
// Each check numbered, "(1) ...; (2) ...", so a list of criteria is never their words in a row.
constexpr std::string_view NUMBERED = "({}) {}";

// Who can do what: "the maker can" and "you can" become "a person can".
constexpr std::array<std::string_view, 6> SUBJECTS = {"the maker can", "you can", "they can",
                                                      "the maker",     "they",    "you"};
constexpr std::string_view PERSON_CAN = "a person can{}";
constexpr std::string_view PERSON_DOES = "a person{}";
constexpr std::array<std::string_view, 6> CHECK_LEADS = {"when ",  "once ",           "if ",
                                                         "after ", "it's done when ", "done when "};
// A clause after " and " that starts with one of these has a subject of its own.
constexpr std::array<std::string_view, 12> OWN_SUBJECT = {
    "a", "an", "the", "it", "its", "they", "people", "users", "everyone", "each", "every", "all"};

// Appended piece by piece: GCC 12 warns falsely (restrict) on "a" + text + "b".
void append(std::string& out, std::string_view separator, std::string_view part) {
  if (!out.empty()) out.append(separator);
  out.append(part);
}

bool decided(std::string_view row) {
  return !text::blank(row) && text::trim(row) != NOT_DECIDED;
}

// "a, b and c"
std::string listed(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

std::string capitalised(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out.front() >= 'a' && out.front() <= 'z') out.front() -= 'a' - 'A';
  return out;
}

std::string lowered_start(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out.front() >= 'A' && out.front() <= 'Z') out.front() += 'a' - 'A';
  return out;
}

std::string check_of(std::string piece, bool& can) {
  piece = std::string(text::trim(piece));
  while (!piece.empty() && std::string_view(".!?,;").find(piece.back()) != std::string_view::npos)
    piece.pop_back();
  auto lower = lowered_start(piece);
  for (const auto lead : CHECK_LEADS) {
    if (text::lower(lower).starts_with(lead)) lower = lower.substr(lead.size());
  }
  bool had_subject = false;
  for (const auto subject : SUBJECTS) {
    if (text::lower(lower).starts_with(std::string(subject) + " ")) {
      const bool with_can = subject.ends_with(" can");
      lower = fill(with_can ? PERSON_CAN : PERSON_DOES, {lower.substr(subject.size())});
      can = with_can;
      had_subject = true;
      break;
    }
  }
  if (!had_subject) {
    const auto words = voice::words(lower);
    const bool own =
        !words.empty() && std::ranges::find(OWN_SUBJECT, words.front()) != OWN_SUBJECT.end();
    if (can && !own)
      lower = fill(PERSON_CAN, {" " + lower});
    else
      can = false;
  }
  // At most CHECK_WORDS words, ending on a word that finishes it ("claim them", not "with").
  auto words = text::split_spaces(lower);
  if (words.size() > CHECK_WORDS) words.resize(CHECK_WORDS);
  while (!words.empty() && std::ranges::find(DANGLING, text::lower(words.back())) != DANGLING.end())
    words.pop_back();
  std::string out;
  for (const auto w : words) append(out, " ", w);
  return out;
}

}  // namespace

std::vector<std::string> checks_of(std::string_view done) {
  std::vector<std::string> out;
  if (!decided(done)) return out;
  for (const auto& sentence : voice::sentences(done)) {
    bool can = false;
    std::string rest = sentence;
    for (const std::string_view cut : {std::string_view(", and "), std::string_view(" and "),
                                       std::string_view(", "), std::string_view("; ")}) {
      std::string replaced;
      for (std::size_t at = 0;;) {
        const auto found = rest.find(cut, at);
        replaced += rest.substr(at, found == std::string::npos ? std::string::npos : found - at);
        if (found == std::string::npos) break;
        replaced += '\n';
        at = found + cut.size();
      }
      rest = replaced;
    }
    std::size_t from = 0;
    while (from <= rest.size()) {
      const auto to = std::min(rest.find('\n', from), rest.size());
      const auto check = check_of(rest.substr(from, to - from), can);
      if (voice::words(check).size() >= 2 && std::ranges::find(out, check) == out.end())
        out.push_back(check);
      from = to + 1;
    }
  }
  return out;
}

WrittenPlan write_plan(const interview::Summary& summary) {
  const auto title = std::string(text::trim(summary.title));
  const std::string name = title.empty() ? std::string(APP) : fill(NAMED, {title});
  std::vector<std::string> open;
  for (const auto topic : interview::TOPICS) {
    if (!decided(summary.topic(topic))) open.emplace_back(topic_phrase(topic));
  }
  auto platforms = platforms_in(summary.platform);
  if (platforms.empty()) platforms.push_back(&undecided_platform());
  const bool offline = works_offline(summary.platform + " " + summary.idea + " " + summary.feel);
  const auto inputs = inputs_in(summary.idea + " " + summary.done + " " + summary.why);
  std::vector<std::string> input_names(inputs.begin(), inputs.end());
  const auto feel = feel_words(summary.feel);
  const auto checks = checks_of(summary.done);

  WrittenPlan plan;
  std::string what(platforms.front()->what);
  if (platforms.size() > 1) append(what, " and ", platforms[1]->what);
  plan.approach = fill(APPROACH_WHAT, {name, what, offline ? APPROACH_OFFLINE : ""});
  plan.approach += inputs.empty() ? std::string(APPROACH_NO_INPUTS)
                                  : fill(APPROACH_INPUTS, {listed(input_names)});
  plan.approach += decided(summary.feel) && !feel.empty() ? fill(APPROACH_FEEL, {listed(feel)})
                                                          : std::string(APPROACH_PLAIN_FEEL);
  if (!checks.empty()) {
    const auto counted =
        checks.size() == 1
            ? std::string(CHECK_ONE)
            : fill(CHECK_MANY, {checks.size() < COUNTS.size() ? COUNTS[checks.size()]
                                                              : std::string_view("several")});
    plan.approach += fill(APPROACH_DONE, {counted});
  } else {
    plan.approach += APPROACH_NO_DONE;
  }
  if (!open.empty()) plan.approach += fill(APPROACH_OPEN, {listed(open)});

  std::vector<std::string> steps;
  if (!open.empty()) {
    const auto who =
        decided(summary.audience) ? inside(detail(summary.audience)) : std::string(THE_PEOPLE);
    steps.push_back(fill(STEP_OPEN, {listed(open), who}));
  }
  for (std::size_t i = 0; i < platforms.size(); ++i) {
    auto step = std::string(platforms[i]->build);
    if (i == 0 && offline) {
      append(step, " ", capitalised(OFFLINE_ADVICE));
      step.push_back('.');
    }
    steps.push_back(std::move(step));
  }
  if (!inputs.empty()) steps.push_back(fill(STEP_INPUTS, {listed(input_names)}));
  // The idea in brackets, unless it says no more than the title.
  const auto idea = inside(detail(summary.idea));
  // ("a tool" says nothing the title doesn't either.)
  const bool idea_is_title =
      (!title.empty() && voice::joined(idea).find(voice::joined(title)) != std::string::npos) ||
      voice::words(idea).size() < IDEA_WORDS;
  if (!decided(summary.idea))
    steps.emplace_back(STEP_NO_IDEA);
  else if (idea_is_title)
    steps.push_back(fill(STEP_CORE_NAMED, {name}));
  else
    steps.push_back(fill(STEP_CORE, {name, idea}));
  std::string joined_choices;
  for (const auto c : design_choices(decided(summary.feel) ? summary.feel : std::string()))
    append(joined_choices, "; ", c);
  steps.push_back(decided(summary.feel)
                      ? fill(STEP_FEEL, {inside(detail(summary.feel, 6)), joined_choices})
                      : fill(STEP_PLAIN_FEEL, {joined_choices}));
  const std::size_t optional_at = steps.size();
  if (decided(summary.audience))
    steps.push_back(fill(STEP_AUDIENCE, {inside(detail(summary.audience))}));
  if (decided(summary.why)) steps.push_back(fill(STEP_WHY, {inside(detail(summary.why))}));
  std::string joined_checks;
  for (std::size_t i = 0; i < checks.size(); ++i)
    append(joined_checks, "; ", fill(NUMBERED, {std::to_string(i + 1), checks[i]}));
  steps.push_back(checks.empty() ? std::string(STEP_NO_CHECKS)
                                 : fill(STEP_CHECKS, {joined_checks}));
  std::string ship;
  for (const auto* p : platforms) append(ship, " ", p->ship);
  steps.push_back(ship);
  // Over the limit, the reason goes first, then the people: both are in the summary already.
  while (steps.size() > MOST_STEPS && steps.size() > optional_at + 2)
    steps.erase(steps.begin() + static_cast<long>(steps.size() - 3));
  plan.next_steps = std::move(steps);
  return plan;
}

}  // namespace service::scripted
