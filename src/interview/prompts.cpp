/*
 * Builds the texts sent to get Orrin's next turn. prompt() lays out the whole state of the
 * interview, or a short opening when nothing has been said; the other four put that same text
 * first, then the rejected draft's reply and an instruction for writing it again. Nothing here
 * changes the interview, so a prompt can be rebuilt at will.
 */
#include <algorithm>
#include <string>

#include "interview/interview.hpp"
#include "json_text/json_text.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"

namespace interview {

namespace {

constexpr std::string_view NAME_LINE = "Their name: {}";
constexpr std::string_view NO_NAME_LINE = "Their name: not given; call them \"you\"";

constexpr std::string_view OPENING_PROMPT =
    "The person has just opened a new kickoff interview and hasn't said anything yet.\n\n{}\n\n"
    "Write Orrin's opening turn.";

// The seven places are filled by position in prompt(): name, summary, suggestions, stage, topics,
// stock phrases, conversation. Moving one here means moving its value there.
constexpr std::string_view TURN_PROMPT =
    "The kickoff interview so far.\n\n{}\n\nThe summary as it stands:\n{}\n\n"
    "Your open suggestions:\n{}\n\nStage: {}\n\n"
    "Topics you haven't asked about yet (each needs its own question before the read-back): {}\n\n"
    "Stock phrases you've already used (don't use them again): {}\n\n"
    "Conversation:\n{}\nWrite Orrin's next turn.";
// Says the count in words, as does UNASKED_PROMPT, so both have to follow a change to TOPICS.
constexpr std::string_view ALL_ASKED = "none, all six asked";
constexpr std::string_view NONE_USED = "none yet";
constexpr std::string_view CONVERSATION_LINE = "\n{}: {}\n";
constexpr std::string_view LIST_SEPARATOR = ", ";

// The first place takes the full prompt and the second the feedback on the draft, which therefore
// has to read as a sentence of its own before "The draft was".
constexpr std::string_view REDO_PROMPT =
    "{}\n\n{} The draft was:\n\"{}\"\n\nWrite this turn again. If nothing is left open now (every "
    "field filled, no suggestion waiting, and they've said there's nothing else), give the "
    "read-back with stage \"review\". Otherwise, unless you truly can't go on without an answer, "
    "end with a statement: say what you've noted and what you'll look at next. Use fresh words, "
    "not the draft's opening. Keep the summary and suggestions as in the draft.";

constexpr std::string_view READ_BACK_PROMPT =
    "{}\n\n{} The draft was:\n\"{}\"\n\nEvery field of the summary is filled and no suggestion is "
    "waiting. Write this turn again. If they've already said there's nothing else, give the "
    "read-back now with stage \"review\". If you haven't yet asked whether there's anything else "
    "they want in the first version, say what you've noted in a sentence and ask only that. Use "
    "fresh words, not the draft's opening. Keep the summary and suggestions as in the draft.";

// Five places: the full prompt, all the topics still unasked, the draft's reply, then one topic
// twice, so that the question and the asks value agree.
constexpr std::string_view UNASKED_PROMPT =
    "{}\n\nYour draft of this turn gave the read-back, but you haven't asked about {} yet. Every "
    "one of the six topics gets asked about before the read-back, even when you think you already "
    "know the answer. The draft was:\n\"{}\"\n\nWrite this turn again with stage "
    "\"interviewing\". React to what they just said in a sentence, then ask about {} only, the way "
    "you'd ask anyone: if you already have something for it, say what you have and ask whether "
    "that's right or what they'd add. Never mention rules, checks, topics, \"your own words\" or "
    "that you're asking again. Set asks to \"{}\". Use fresh words, not the draft's opening. Keep "
    "the summary and suggestions as in the draft.";

// "Listed above" means the open suggestions within prompt(), so that text has to come first.
constexpr std::string_view NOTHING_ELSE_PROMPT =
    "{}\n\nThey've just said there's nothing else they want, but your draft of this turn brought "
    "up something new or held back the read-back. The draft was:\n\"{}\"\n\nWrite this turn "
    "again with no new idea or suggestion of your own: suggestions holds only the open "
    "suggestions listed above. If every field of the summary is filled and none of those is "
    "waiting, give the read-back now with stage \"review\". Otherwise ask only about what's still "
    "open. Use fresh words, not the draft's opening. Keep the summary as in the draft.";

// Works for strings and string views alike; "why" and "done" give "why, done", and no items give
// an empty text.
template <class Range>
std::string join(const Range& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += LIST_SEPARATOR;
    out += item;
  }
  return out;
}

std::string name_line(const std::optional<std::string>& name) {
  return name ? text::fill(NAME_LINE, {*name}) : std::string(NO_NAME_LINE);
}

// Only Orrin's own lines count; the person may say "got it" freely. The lines are lowered but the
// phrases aren't, so STOCK_PHRASES has to stay in lower case. The search is for plain text
// anywhere in a line, so "Got it, thanks" uses up "got it", and a phrase is listed once however
// often it was said.
std::string stock_phrases_used(const std::vector<Line>& transcript) {
  std::vector<std::string> lowered;
  for (const auto& line : transcript) {
    if (line.speaker == Speaker::Orrin) lowered.push_back(text::lower(line.text));
  }
  std::vector<std::string_view> used;
  for (const auto phrase : STOCK_PHRASES) {
    const bool found = std::ranges::any_of(
        lowered, [&](const std::string& line) { return line.find(phrase) != std::string::npos; });
    if (found) used.push_back(phrase);
  }
  return used.empty() ? std::string(NONE_USED) : join(used);
}

// Each line brings a line break before and after it, which leaves a blank line between speakers.
std::string conversation(const std::vector<Line>& transcript) {
  std::string out;
  for (const auto& line : transcript) {
    out += text::fill(CONVERSATION_LINE, {speaker_label(line.speaker), line.text});
  }
  return out;
}

}  // namespace

std::string Interview::prompt() const {
  const auto who = name_line(name);
  // Before the first line there is no state worth showing, so only the name goes in.
  if (transcript.empty()) return text::fill(OPENING_PROMPT, {who});

  const auto left = unasked(*this);
  // An empty list would leave a gap after the colon, so it is put into words.
  const auto topics = left.empty() ? std::string(ALL_ASKED) : join(left);
  const auto summary_json = json_text::pretty(to_json(summary));
  const auto suggestions_json = json_text::pretty(nlohmann::ordered_json(suggestions));
  // Written as JSON, the stage appears in quotes, the same way the instructions name it: "review".
  const auto stage_json = json_text::pretty(nlohmann::ordered_json(stage_name(stage)));
  return text::fill(TURN_PROMPT, {who, summary_json, suggestions_json, stage_json, topics,
                                  stock_phrases_used(transcript), conversation(transcript)});
}

std::string Interview::redo_prompt(std::string_view feedback, std::string_view draft_reply) const {
  return text::fill(REDO_PROMPT, {prompt(), feedback, draft_reply});
}

std::string Interview::read_back_prompt(std::string_view feedback,
                                        std::string_view draft_reply) const {
  return text::fill(READ_BACK_PROMPT, {prompt(), feedback, draft_reply});
}

// The draft is passed along so that its own question is taken into account. Only the first topic
// left is to be asked now, while the whole list explains why the draft was turned down.
std::string Interview::unasked_prompt(const Turn& draft) const {
  const auto left = unasked(*this, &draft);
  // Calling front() on an empty list is undefined, hence the check. The view points into `left`,
  // which has to live until the text is filled.
  const std::string_view first = left.empty() ? std::string_view() : left.front();
  return text::fill(UNASKED_PROMPT, {prompt(), join(left), draft.reply, first, first});
}

// Takes no feedback, unlike redo_prompt, because the reason is always the same and is part of the
// template.
std::string Interview::nothing_else_prompt(const Turn& draft) const {
  return text::fill(NOTHING_ELSE_PROMPT, {prompt(), draft.reply});
}

}  // namespace interview
