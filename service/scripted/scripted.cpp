/*
 * Produces an interview turn by fixed rules: the prompt is read into a state, decide chooses the
 * next move from what the last reply did, the kind of prompt may override that move, and the
 * result is put into words. Each reply is remembered under its session and its exact text, so the
 * following turn can look up what it was doing; when that finds nothing, guess works it out from
 * the interview. The summary is updated before the wording, so reply and summary describe the same
 * turn. Plans take a shorter path that doesn't use the memory.
 */
#include "service/scripted/scripted.hpp"

#include <algorithm>

#include "service/scripted/plan.hpp"
#include "service/scripted/prompt.hpp"
#include "service/scripted/reading.hpp"
#include "service/scripted/vague.hpp"
#include "service/scripted/wording.hpp"
#include "service/scripted/write_up.hpp"
#include "text/text.hpp"
#include "voice/voice.hpp"

namespace service::scripted {

namespace {

using interview::Interview;
using interview::Speaker;
using interview::Stage;
using interview::Summary;

// Covers both a prompt that can't be read and one that reads well but leaves no answer to react
// to.
constexpr int UNREADABLE = 422;
constexpr std::string_view NO_ANSWER = "the conversation does not end with the person's answer";

// The next turn as decided from the interview, before it is worded.
struct Planned {
  Said said;
  // Starts as a copy of the interview's summary, so parts this turn doesn't touch carry over
  // unchanged.
  Summary summary;
  std::string answered;  // the text taken in for said.reacted_to
};

// Finds the writable member by comparing addresses with the one the read-only lookup returns,
// which keeps the topic names out of this function. It gives null when no member matches.
std::string* field(Summary& summary, std::string_view topic) {
  for (auto* member : {&summary.idea, &summary.audience, &summary.why, &summary.feel,
                       &summary.platform, &summary.done}) {
    if (&std::as_const(summary).topic(topic) == member) return member;
  }
  return nullptr;
}

void take_answer(Summary& summary, std::string_view topic, std::string_view answer) {
  if (auto* into = field(summary, topic)) *into = write_up(topic, answer);
  // The title follows the idea and is made from the person's raw answer, not from the written-up
  // text.
  if (topic == "idea") summary.title = title_from(answer);
}

void leave_open(Summary& summary, std::string_view topic) {
  // The marker is text, so the topic no longer counts as blank and isn't asked about again.
  if (auto* into = field(summary, topic)) *into = std::string(NOT_DECIDED);
}

// Points into the transcript, so it is valid only while the state lives and stays unchanged. It is
// null when there is no reply yet.
const interview::Line* last_reply(const Interview& state) {
  const auto found =
      std::ranges::find_if(state.transcript.rbegin(), state.transcript.rend(),
                           [](const auto& l) { return l.speaker == Speaker::Orrin; });
  return found == state.transcript.rend() ? nullptr : &*found;
}

bool asked_for_more(const Interview& state) {
  // Looks through the whole transcript, not just the last reply, because the question is to be put
  // only once.
  return std::ranges::any_of(state.transcript, [](const auto& line) {
    return line.speaker == Speaker::Orrin && voice::anything_else_question(line.text);
  });
}

bool all_filled(const Summary& summary) {
  return std::ranges::none_of(interview::TOPICS,
                              [&](auto topic) { return text::blank(summary.topic(topic)); });
}

// What the last reply did, when this service did not write it (or has forgotten): worked out
// from the interview the prompt describes.
Step guess(const Interview& state) {
  // The checks run from the surest sign to the weakest: the stage, then the wording of the reply,
  // then the lists of topics.
  if (state.stage == Stage::review) return {Move::read_back, ""};
  const auto* reply = last_reply(state);
  if (reply && voice::anything_else_question(reply->text)) return {Move::anything_else, ""};
  if (state.asked.empty()) return {Move::ask_topic, "idea"};
  // The asked list is in topic order, so its last entry is the furthest topic reached; next_topic
  // goes through the topics in that same order.
  if (state.asked.size() < interview::TOPICS.size()) return {Move::ask_topic, state.asked.back()};
  // Every topic has been asked, so one that is still empty is taken to be the question now being
  // answered.
  for (const auto topic : interview::TOPICS) {
    if (text::blank(state.summary.topic(topic))) return {Move::ask_topic, std::string(topic)};
  }
  return {Move::invite_more, ""};
}

// The first topic still to ask, or still empty; none when all six are covered.
std::optional<std::string> next_topic(const Interview& state, const Summary& summary) {
  // Unasked topics come before empty ones, so a topic filled in from an earlier answer still gets
  // its own question.
  for (const auto topic : interview::TOPICS) {
    if (std::ranges::find(state.asked, topic) == state.asked.end()) return std::string(topic);
  }
  for (const auto topic : interview::TOPICS) {
    if (text::blank(summary.topic(topic))) return std::string(topic);
  }
  return std::nullopt;
}

Said said(Move move, std::string topic = {}, std::string reacted_to = {}) {
  Said out;
  out.step = {move, std::move(topic)};
  out.reacted_to = std::move(reacted_to);
  return out;
}

// After the topics: ask once for more, then read back.
Said after_topics(const Interview& state, std::string reacted_to) {
  // A person who has already said there is nothing else isn't asked, even if the question was
  // never put.
  if (asked_for_more(state) || state.said_nothing_else())
    return said(Move::read_back, "", std::move(reacted_to));
  return said(Move::anything_else, "", std::move(reacted_to));
}

// Whether the last reply already asked its topic again with examples.
bool helped_before(const Interview& state, const std::optional<Said>& remembered) {
  // The memory is exact and wins; without it, the fixed ending of the help text is the only trace.
  if (remembered) return remembered->helped;
  const auto* reply = last_reply(state);
  return reply && reply->text.ends_with(HELP_END);
}

// A change the person asked for at the read-back: applied when it came with its new text.
std::optional<Said> change(const std::string& answer, Planned& planned) {
  const auto topic = named_topic(answer);
  // No part was named; the caller then decides whether to ask which one.
  if (!topic) return std::nullopt;
  if (const auto text = new_text(answer, *topic)) {
    take_answer(planned.summary, *topic, *text);
    planned.answered = *text;
    Said out = said(Move::read_back, "", *topic);
    out.again = true;
    return out;
  }
  // The part is known but its new text isn't, so the next answer is taken as that text.
  return said(Move::ask_change, *topic);
}

// Works out the next move and the updated summary without touching the state or the memory, so a
// redo of the same turn reaches the same plan before its adjustments.
Planned decide(const Interview& state, const std::optional<Said>& remembered) {
  Planned planned{{}, state.summary, {}};
  // Only the opening prompt gets here without a transcript, because turn() rejects the others.
  if (state.transcript.empty()) {
    planned.summary = {};
    planned.said.step = {Move::ask_topic, "idea"};
    return planned;
  }
  const std::string& answer = state.transcript.back().text;
  Step last = remembered ? remembered->step : guess(state);
  // The stage the app settled wins over what this service meant to do.
  if (state.stage == Stage::review)
    last = {Move::read_back, ""};
  else if (last.move == Move::read_back || last.move == Move::complete)
    last = guess(state);

  switch (last.move) {
    case Move::ask_topic:
    case Move::ask_change: {
      // Taken from the summary before this answer, so it tells whether the question was about
      // something already filled in.
      const bool known = !text::blank(state.summary.topic(last.topic));
      // A plain "yes" to a filled-in topic confirms what is there. Without this check the word
      // "yes" would replace it.
      const bool confirmed = last.move == Move::ask_topic && known && agrees(answer);
      if (says_nothing(answer)) {
        // Once with examples; a second time it stays open. What was there stays.
        if (last.move == Move::ask_topic && !known) {
          if (!helped_before(state, remembered)) {
            planned.said = said(Move::ask_topic, last.topic);
            planned.said.helped = true;
            return planned;
          }
          // The second empty answer to the same question gets here, and the interview moves on
          // instead of repeating itself.
          leave_open(planned.summary, last.topic);
        }
      } else if (!confirmed) {
        take_answer(planned.summary, last.topic, answer);
        planned.answered = answer;
      }
      // A change was being collected at the read-back, so the summary is read back again whatever
      // the answer was.
      if (last.move == Move::ask_change) {
        planned.said = said(Move::read_back, "", last.topic);
        planned.said.again = true;
      } else if (const auto next = next_topic(state, planned.summary)) {
        // Uses the updated summary, so the topic just answered no longer counts as empty.
        planned.said = said(Move::ask_topic, *next, last.topic);
      } else {
        planned.said = after_topics(state, last.topic);
      }
      return planned;
    }
    case Move::anything_else:
    case Move::invite_more: {
      bool closing = state.said_nothing_else();
      std::string extra;
      // Taken sentence by sentence, so one answer can both add and close: from "Add search. All
      // done." the first sentence is kept and the second leads to the read-back.
      for (const auto& sentence : voice::sentences(answer)) {
        if (means_no_more(sentence) || says_nothing(sentence)) {
          closing = true;
        } else {
          if (!extra.empty()) extra += ' ';
          extra += sentence;
        }
      }
      if (!extra.empty()) {
        // Late additions go into the finish line, after what is already there.
        auto& done = planned.summary.done;
        std::string more(text::trim(done));
        // The placeholder has to go, or the new text would be appended to it.
        if (more == NOT_DECIDED) more.clear();
        // Closes the old text with a full stop unless it already ends a sentence: "people can log
        // in" is followed by ". ".
        if (!more.empty())
          more += (more.ends_with('.') || more.ends_with('!') || more.ends_with('?')) ? " " : ". ";
        done = write_up("done", more + extra);
      }
      planned.said.step = {closing ? Move::read_back : Move::invite_more, ""};
      return planned;
    }
    case Move::read_back:
      // Agreement can be tested first because agrees() refuses an answer that names a part, which
      // leaves those to change().
      if (agrees(answer)) {
        planned.said.step = {Move::complete, ""};
      } else if (auto asked = change(answer, planned)) {
        planned.said = std::move(*asked);
      } else {
        planned.said.step = {Move::which_part, ""};
      }
      return planned;
    case Move::which_part:
      // Tried before agreement, since the answer to this question should name a part. Agreement
      // here leads back to the read-back and not straight to completion.
      if (auto asked = change(answer, planned)) {
        planned.said = std::move(*asked);
      } else if (agrees(answer)) {
        planned.said.step = {Move::read_back, ""};
      } else {
        planned.said.step = {Move::which_part, ""};
        // Switches on each repeat while the last reply is remembered, so the same question doesn't
        // come twice in the same words.
        planned.said.fresh = !(remembered && remembered->fresh);
      }
      return planned;
    case Move::complete:
      planned.said.step = {Move::complete, ""};
      return planned;
  }
  return planned;
}

// Only the read-back and the completion have a stage of their own; asking for a change puts a
// reviewed interview back to interviewing.
Stage stage_of(const Step& step) {
  if (step.move == Move::read_back) return Stage::review;
  if (step.move == Move::complete) return Stage::complete;
  return Stage::interviewing;
}

// Empty for moves that aren't about one topic.
std::string asks_of(const Step& step) {
  return step.move == Move::ask_topic || step.move == Move::ask_change ? step.topic : "";
}

bool borrowed_badly(const std::string& reply) {
  if (voice::british(reply)) return true;
  const auto lower = text::lower(reply);
  // The phrases are looked for in a lower-cased copy, so they have to be listed in lower case.
  return std::ranges::any_of(interview::STOCK_PHRASES, [&](std::string_view phrase) {
    return lower.find(phrase) != std::string::npos;
  });
}

// A reply this service did not write (or has forgotten) without its British sentences.
std::string without_british(std::string_view draft) {
  std::string kept;
  for (const auto& sentence : voice::sentences(draft)) {
    if (voice::british(sentence)) continue;
    if (!kept.empty()) kept += ' ';
    kept += sentence;
  }
  // May be empty when each sentence was British; the caller checks for that.
  return kept;
}

}  // namespace

engine::Outcome Scripted::turn(const engine::Request& request) {
  auto prompt = read_prompt(request.prompt);
  if (!prompt) return engine::failure(UNREADABLE, prompt.error());
  const Interview& state = prompt->state;
  // Apart from the opening, a turn reacts to an answer, and decide() reads the last line as the
  // person's without checking.
  if (!prompt->opening &&
      (state.transcript.empty() || state.transcript.back().speaker != Speaker::Person))
    return engine::failure(UNREADABLE, std::string(NO_ANSWER));

  std::optional<Said> remembered;
  if (const auto* reply = last_reply(state))
    remembered = memory_.recall(request.session_id, reply->text);
  auto planned = decide(state, remembered);
  // A copy, so the redo cases can change the move while the plan keeps its summary.
  Said said = planned.said;
  // Holds a pointer to the planned summary, which therefore must not be moved away until the reply
  // has been written.
  Wording wording{
      &planned.summary, state.name, false, planned.answered,
      static_cast<std::size_t>(std::ranges::count_if(state.transcript, [](const auto& l) {
        return l.speaker == Speaker::Orrin && l.text.ends_with(HELP_END);
      }))};
  // Set only for the British rewrite, where the stage and asks come from the prompt and not from
  // the move.
  std::optional<std::pair<Stage, std::string>> kept_stage;
  std::optional<std::string> written;

  switch (prompt->kind) {
    case PromptKind::opening:
    case PromptKind::turn:
      break;
    case PromptKind::redo:
      // End in a statement, with other words, unless the read-back is due.
      said.fresh = said.statement = true;
      // The read-back is due only with every part filled, no suggestion waiting, each topic asked
      // and the person done.
      if (all_filled(planned.summary) && prompt->state.suggestions.empty() &&
          next_topic(state, planned.summary) == std::nullopt && state.said_nothing_else())
        said.step = {Move::read_back, ""};
      said.ending = prompt->anything_else;
      break;
    case PromptKind::read_back:
      said.fresh = true;
      // A planned read-back stands, and so does one the person has cleared the way for. Otherwise
      // they are asked for more, with different moves for the first time and later.
      if (said.step.move != Move::read_back && !state.said_nothing_else()) {
        said.step = {asked_for_more(state) ? Move::invite_more : Move::anything_else, ""};
        said.ending = prompt->anything_else;
      } else {
        said.step = {Move::read_back, ""};
      }
      break;
    case PromptKind::unasked:
      said.fresh = true;
      said.statement = false;
      said.again = false;
      // Replaces the planned move only; what the answer added to the summary is kept.
      said.step = {Move::ask_topic, prompt->topic};
      break;
    case PromptKind::nothing_else:
      said.fresh = true;
      // When neither branch applies, for instance with everything filled but a suggestion still
      // waiting, the planned move stays.
      if (all_filled(planned.summary) && prompt->state.suggestions.empty()) {
        said.step = {Move::read_back, ""};
      } else if (const auto next = next_topic(state, planned.summary)) {
        said.step = {Move::ask_topic, *next};
      }
      break;
    case PromptKind::british:
      // The same turn without the person's own words, which is where British phrasing comes from.
      wording.plain = true;
      kept_stage = std::pair{prompt->stage, prompt->asks};
      // A remembered draft brings back its decision, so the same turn can be worded again. For an
      // unknown draft only the text is left to work with.
      if (const auto draft = memory_.recall(request.session_id, prompt->draft))
        said = *draft;
      else if (auto kept = without_british(prompt->draft); !text::blank(kept))
        written = std::move(kept);
      break;
  }

  // Text cut from a draft is used as it is and skips the second wording below.
  std::string text = written ? std::move(*written) : reply(said, wording);
  // The person's own words (their name, their answers read back) may hold British phrasing or
  // a stock phrase; then the reply goes without them rather than draw a rewrite.
  if (!written && !wording.plain && borrowed_badly(text)) {
    wording.plain = true;
    text = reply(said, wording);
  }
  // Stores the final text, since that is what the next prompt will quote, and does so before the
  // text is moved into the turn.
  memory_.remember(request.session_id, text, said);

  interview::Turn turn;
  turn.reply = std::move(text);
  turn.summary = std::move(planned.summary);
  turn.stage = kept_stage ? kept_stage->first : stage_of(said.step);
  turn.asks = kept_stage ? kept_stage->second : asks_of(said.step);
  return interview::to_json(turn);
}

engine::Outcome Scripted::plan(const engine::Request& request) {
  const auto prompt = read_plan_prompt(request.prompt);
  if (!prompt) return engine::failure(UNREADABLE, prompt.error());
  const auto plan = write_plan(prompt->summary);
  // The ordered type keeps the keys in the order they are added, where the plain JSON type would
  // sort them.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["approach"] = plan.approach;
  out["nextSteps"] = plan.next_steps;
  return out;
}

}  // namespace service::scripted
