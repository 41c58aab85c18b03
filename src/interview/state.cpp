/*
 * Keeps the interview's state and decides how far a turn may move it. settle_stage judges a turn
 * by its own summary and suggestions, while Interview::ready also needs each topic to have been
 * asked. apply writes a turn into the interview, and last_turn rebuilds one from those same
 * fields. unasked and said_nothing_else work from what apply and record_answer left behind.
 */
#include <algorithm>

#include "interview/interview.hpp"
#include "text/text.hpp"
#include "voice/voice.hpp"

namespace interview {

std::string_view stage_name(Stage stage) {
  switch (stage) {
    case Stage::interviewing:
      return "interviewing";
    case Stage::review:
      return "review";
    case Stage::complete:
      return "complete";
  }
  return "interviewing";
}

// Searches through stage_name, so both directions share one spelling; the match is exact, and
// "Review" gives nullopt.
std::optional<Stage> stage_from_name(std::string_view name) {
  for (const auto stage : {Stage::interviewing, Stage::review, Stage::complete}) {
    if (stage_name(stage) == name) return stage;
  }
  return std::nullopt;
}

std::string_view speaker_label(Speaker speaker) {
  return speaker == Speaker::Person ? "Person" : "Orrin";
}

const std::string& Summary::topic(std::string_view name) const {
  if (name == "idea") return idea;
  if (name == "audience") return audience;
  if (name == "why") return why;
  if (name == "feel") return feel;
  if (name == "platform") return platform;
  if (name == "done") return done;
  // An unknown name gets a reference to this shared empty string. A name added to TOPICS without a
  // branch above would land here too, and summary_ready would see an empty topic.
  static const std::string none;
  return none;
}

bool is_topic(std::string_view name) {
  return std::ranges::find(TOPICS, name) != TOPICS.end();
}

namespace {

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::ranges::find(list, item) != list.end();
}

}  // namespace

bool summary_ready(const Turn& turn) {
  return turn.suggestions.empty() && std::ranges::none_of(TOPICS, [&](std::string_view topic) {
           return text::blank(turn.summary.topic(topic));
         });
}

std::vector<std::string> unasked(const Interview& interview, const Turn* turn) {
  std::vector<std::string> left;
  for (const auto topic : TOPICS) {
    if (contains(interview.asked, topic)) continue;
    // The topic this turn asks counts as asked, although apply has not recorded it yet.
    if (turn != nullptr && turn->asks == topic) continue;
    left.emplace_back(topic);
  }
  return left;
}

bool Interview::ready(const Turn& turn) const {
  return summary_ready(turn) && unasked(*this, &turn).empty();
}

// A turn may claim less than it has earned: interviewing stands even when the summary is ready. A
// review with one blank topic or any suggestion left falls back to interviewing.
Stage settle_stage(Stage current, const Turn& turn) {
  const bool ready = summary_ready(turn);
  switch (turn.stage) {
    case Stage::interviewing:
      return Stage::interviewing;
    case Stage::review:
      return ready ? Stage::review : Stage::interviewing;
    case Stage::complete:
      // Agreement has to follow a read-back, so a first "complete" only reaches review.
      if (!ready) return Stage::interviewing;
      return current == Stage::interviewing ? Stage::review : Stage::complete;
  }
  return Stage::interviewing;
}

bool Interview::holds_back(const Turn& turn) const {
  // With suggestions a and b already held, a turn offering b brings nothing new, while one
  // offering b and c does.
  const bool brings_new = std::ranges::any_of(
      turn.suggestions, [&](const std::string& s) { return !contains(suggestions, s); });
  return brings_new || ready(turn);
}

void Interview::begin() {
  // The name has to be moved out before the reset below wipes it.
  auto kept = std::move(name);
  *this = Interview{};
  name = std::move(kept);
  started = true;
}

void Interview::record_answer(std::string text) {
  transcript.push_back({Speaker::Person, std::move(text)});
}

// Undoes record_answer only while that answer is still the last line; after a reply, or on an
// empty transcript, nothing changes.
void Interview::take_answer_back() {
  if (!transcript.empty() && transcript.back().speaker == Speaker::Person) transcript.pop_back();
}

void Interview::apply(const Turn& turn) {
  transcript.push_back({Speaker::Orrin, turn.reply});
  summary = turn.summary;
  suggestions = turn.suggestions;
  stage = turn.stage;
  asks = turn.asks;
  if (is_topic(turn.asks) && !contains(asked, turn.asks)) asked.push_back(turn.asks);
}

// The fields belong to the newest Orrin line because apply sets them together, even if an answer
// was recorded since.
std::optional<Turn> Interview::last_turn() const {
  const auto last =
      std::ranges::find(transcript.rbegin(), transcript.rend(), Speaker::Orrin, &Line::speaker);
  if (last == transcript.rend()) return std::nullopt;
  return Turn{last->text, summary, suggestions, stage, asks};
}

bool Interview::said_nothing_else() const {
  if (transcript.empty() || transcript.back().speaker == Speaker::Orrin) return false;
  const auto before =
      std::ranges::find_if(std::next(transcript.rbegin()), transcript.rend(),
                           [](const Line& l) { return l.speaker == Speaker::Orrin; });
  const bool asked =
      before != transcript.rend() && voice::anything_else_question(before->text).has_value();
  return voice::says_nothing_else(transcript.back().text, asked);
}

std::vector<std::string> earlier_replies(const Interview& interview) {
  std::vector<std::string> replies;
  // The first Orrin line is left out: three replies in the transcript give the last two.
  bool opening = true;
  for (const auto& line : interview.transcript) {
    if (line.speaker != Speaker::Orrin) continue;
    if (opening) {
      opening = false;
      continue;
    }
    replies.push_back(line.text);
  }
  return replies;
}

}  // namespace interview
