/*
 * Takes a prompt text apart by matching the fixed sentences it was built from, and rebuilds the
 * interview state, redo request or agreed summary that lies between them. read_prompt tells an
 * opening prompt from a turn prompt, reads the state, then hands what follows to read_rest, which
 * chooses a redo reader by how the remainder starts. The fixed pieces must match the incoming text
 * byte for byte and in the same order, so a word changed on one side only makes the read fail. A
 * failure comes back as a message naming the part that didn't match, not as a half-filled result.
 */
#include "service/scripted/prompt.hpp"

#include <algorithm>

#include "json_text/json_text.hpp"
#include "text/fill.hpp"
#include "try/try.hpp"

namespace service::scripted {

namespace {

using interview::Line;
using interview::Speaker;
using interview::Stage;
using Json = nlohmann::json;

// The fixed pieces of the app's prompt texts, split where the app fills something in.
constexpr std::string_view OPENING_HEAD =
    "The person has just opened a new kickoff interview and hasn't said anything yet.\n\n";
constexpr std::string_view OPENING_TAIL = "\n\nWrite Orrin's opening turn.";
constexpr std::string_view NAME_HEAD = "Their name: ";
// It begins with the same words as NAME_HEAD, so read_name has to compare the whole line with this
// one first; otherwise the rest of this sentence would be taken as a name.
constexpr std::string_view NO_NAME_LINE = "Their name: not given; call them \"you\"";

constexpr std::string_view TURN_HEAD = "The kickoff interview so far.\n\n";
constexpr std::string_view SUMMARY_HEAD = "\n\nThe summary as it stands:\n";
constexpr std::string_view SUGGESTIONS_HEAD = "\n\nYour open suggestions:\n";
constexpr std::string_view STAGE_HEAD = "\n\nStage: ";
constexpr std::string_view UNASKED_HEAD =
    "\n\nTopics you haven't asked about yet (each needs its own question before the read-back): ";
constexpr std::string_view STOCK_HEAD =
    "\n\nStock phrases you've already used (don't use them again): ";
constexpr std::string_view CONVERSATION_HEAD = "\n\nConversation:\n";
// Starts with one line break only, because the conversation before it ends with a line break of
// its own that read_conversation expects to find.
constexpr std::string_view TURN_TAIL = "\nWrite Orrin's next turn.";
// Contains the list separator, so it must be compared as a whole before the list is split at
// commas.
constexpr std::string_view ALL_ASKED = "none, all six asked";
constexpr std::string_view LIST_SEPARATOR = ", ";
constexpr std::string_view PERSON_LINE = "Person: ";
constexpr std::string_view ORRIN_LINE = "Orrin: ";

// Ends with the quote that opens the draft, and the redo and read-back tails start with the quote
// that closes it, so the text cut out between them is the bare draft.
constexpr std::string_view DRAFT_MARK = " The draft was:\n\"";
constexpr std::string_view REDO_TAIL =
    "\"\n\nWrite this turn again. If nothing is left open now (every field filled, no suggestion "
    "waiting, and they've said there's nothing else), give the read-back with stage \"review\". "
    "Otherwise, unless you truly can't go on without an answer, end with a statement: say what "
    "you've noted and what you'll look at next. Use fresh words, not the draft's opening. Keep the "
    "summary and suggestions as in the draft.";
constexpr std::string_view READ_BACK_TAIL =
    "\"\n\nEvery field of the summary is filled and no suggestion is waiting. Write this turn "
    "again. If they've already said there's nothing else, give the read-back now with stage "
    "\"review\". If you haven't yet asked whether there's anything else they want in the first "
    "version, say what you've noted in a sentence and ask only that. Use fresh words, not the "
    "draft's opening. Keep the summary and suggestions as in the draft.";
// The note is optional and stands after the redo or read-back tail, so it has to come off before
// either tail can be recognised.
constexpr std::string_view NOTE_HEAD =
    "\n\nYour draft asked whether there's anything else they want (\"";
constexpr std::string_view NOTE_TAIL =
    "\"). You haven't asked that before, so keep that question: end this turn with it. It is this "
    "turn's one question.";

// These pieces enclose, in order, a description of the topic, the draft, the topic key, and the
// same key once more.
constexpr std::string_view UNASKED_REDO_HEAD =
    "\n\nYour draft of this turn gave the read-back, but you haven't asked about ";
constexpr std::string_view UNASKED_REDO_DRAFT =
    " yet. Every one of the six topics gets asked about before the read-back, even when you think "
    "you already know the answer. The draft was:\n\"";
constexpr std::string_view UNASKED_REDO_ASK =
    "\"\n\nWrite this turn again with stage \"interviewing\". React to what they just said in a "
    "sentence, then ask about ";
constexpr std::string_view UNASKED_REDO_SET =
    " only, the way you'd ask anyone: if you already have something for it, say what you have and "
    "ask whether that's right or what they'd add. Never mention rules, checks, topics, \"your own "
    "words\" or that you're asking again. Set asks to \"";
constexpr std::string_view UNASKED_REDO_TAIL =
    "\". Use fresh words, not the draft's opening. Keep the summary and suggestions as in the "
    "draft.";

constexpr std::string_view NOTHING_ELSE_HEAD =
    "\n\nThey've just said there's nothing else they want, but your draft of this turn brought up "
    "something new or held back the read-back. The draft was:\n\"";
constexpr std::string_view NOTHING_ELSE_TAIL =
    "\"\n\nWrite this turn again with no new idea or suggestion of your own: suggestions holds "
    "only the open suggestions listed above. If every field of the summary is filled and none of "
    "those is waiting, give the read-back now with stage \"review\". Otherwise ask only about "
    "what's still open. Use fresh words, not the draft's opening. Keep the summary as in the "
    "draft.";

constexpr std::string_view BRITISH_HEAD = "\n\nYour draft of this turn used British phrasing (\"";
constexpr std::string_view BRITISH_DRAFT =
    "\"). Orrin speaks plain, friendly American English with American spelling. The draft "
    "was:\n\"";
constexpr std::string_view BRITISH_STAGE =
    "\"\n\nWrite the same turn again in American English: the same meaning, stage ";
constexpr std::string_view BRITISH_ASKS = ", asks ";
constexpr std::string_view BRITISH_TAIL = ", and the same summary and suggestions.";

constexpr std::string_view PLAN_HEAD =
    "The interview is done and the person agreed this summary:\n";
constexpr std::string_view PLAN_CONVERSATION = "\n\nConversation:\n";
constexpr std::string_view PLAN_TAIL = "\nWrite the plan's approach and next steps.";
// The brace is matched together with the heading that follows it, which consumes it, so the
// callers put it back before parsing the JSON.
constexpr std::string_view SUMMARY_END = "\n}";

// Each try reads the whole prompt, so only a few are made.
constexpr std::size_t MOST_TRIES = 8;

constexpr std::string_view UNKNOWN = "the prompt is not one the scripted interviewer knows: {}";

// Returns std::unexpected, which converts to whatever std::expected the calling reader returns, so
// one helper serves them all.
std::unexpected<std::string> unknown(std::string_view what) {
  return std::unexpected(text::fill(UNKNOWN, {what}));
}

// Walks a text from the front, taking fixed pieces and what lies between them.
class Reader {
 public:
  // Keeps a view and not a copy: the text must outlive the reader and every piece cut from it.
  explicit Reader(std::string_view text) : rest_(text) {}

  // A failed take leaves the position where it was.
  bool take(std::string_view piece) {
    if (!rest_.starts_with(piece)) return false;
    rest_.remove_prefix(piece.size());
    return true;
  }
  // Everything up to the first `piece`, which is taken too.
  std::optional<std::string_view> until(std::string_view piece) {
    // The first match wins, so a piece used here must not be able to appear earlier inside the
    // text it closes.
    const auto at = rest_.find(piece);
    if (at == std::string_view::npos) return std::nullopt;
    const auto before = rest_.substr(0, at);
    rest_.remove_prefix(at + piece.size());
    return before;
  }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// The part of `text` before `tail`, when it ends so.
std::optional<std::string_view> before_tail(std::string_view text, std::string_view tail) {
  // Checks only the very end, so text that merely contains the tail somewhere inside is refused.
  if (!text.ends_with(tail)) return std::nullopt;
  return text.substr(0, text.size() - tail.size());
}

// The outer expected tells whether the line could be read, the inner optional whether a name was
// given. A line with nothing after the head is an error, not a missing name.
std::expected<std::optional<std::string>, std::string> read_name(std::string_view line) {
  if (line == NO_NAME_LINE) return std::optional<std::string>{};
  if (!line.starts_with(NAME_HEAD) || line.size() == NAME_HEAD.size()) return unknown("name line");
  return std::optional<std::string>(line.substr(NAME_HEAD.size()));
}

std::optional<Stage> read_stage(std::string_view quoted) {
  for (const auto stage : {Stage::interviewing, Stage::review, Stage::complete}) {
    // The length is compared first, which also keeps front() and back() from being called on an
    // empty view. A six-letter name needs exactly eight characters with its quotes.
    if (quoted.size() == interview::stage_name(stage).size() + 2 && quoted.front() == '"' &&
        quoted.back() == '"' && quoted.substr(1, quoted.size() - 2) == interview::stage_name(stage))
      return stage;
  }
  return std::nullopt;
}

std::expected<std::vector<std::string>, std::string> read_topics(std::string_view list) {
  std::vector<std::string> topics;
  if (list == ALL_ASKED) return topics;
  while (true) {
    const auto at = list.find(LIST_SEPARATOR);
    // With no separator left, at is npos and substr takes the whole remainder: "why, feel" gives
    // "why" from the separator at 3, then "feel", and the loop ends.
    const auto topic = list.substr(0, at);
    // One unknown name rejects the whole list, since dropping it would make that topic look
    // already asked.
    if (!interview::is_topic(topic)) return unknown("unasked topics");
    topics.emplace_back(topic);
    if (at == std::string_view::npos) break;
    list.remove_prefix(at + LIST_SEPARATOR.size());
  }
  return topics;
}

// "\n{speaker}: {text}\n" for every line, run together. A line ends where an empty line is
// followed by the next speaker's label.
std::expected<std::vector<Line>, std::string> read_conversation(std::string_view text) {
  std::vector<Line> lines;
  const auto label = [](std::string_view at) -> std::optional<Speaker> {
    if (at.starts_with(PERSON_LINE)) return Speaker::Person;
    if (at.starts_with(ORRIN_LINE)) return Speaker::Orrin;
    return std::nullopt;
  };
  const auto label_size = [](Speaker s) {
    return s == Speaker::Person ? PERSON_LINE.size() : ORRIN_LINE.size();
  };
  // No text at all is a conversation without lines; a lone line break is not, and fails below for
  // want of a speaker.
  if (text.empty()) return lines;
  if (!text.starts_with('\n') || !text.ends_with('\n')) return unknown("conversation");
  // Skips the line break in front of the first label. In "\nPerson: Hi\n\nOrrin: Hello\n" the
  // first text starts at 9, the empty line is found at 11, and the next label is read from 13.
  std::size_t at = 1;
  while (true) {
    const auto speaker = label(text.substr(at));
    if (!speaker) return unknown("conversation");
    const std::size_t start = at + label_size(*speaker);
    std::size_t end = start;
    std::optional<std::size_t> next;
    // An empty line without a label after it belongs to the message, so the search goes on. It
    // moves by one character, not two, so that in a run of three line breaks the last two can
    // still mark the end.
    for (std::size_t probe = text.find("\n\n", start); probe != std::string_view::npos;
         probe = text.find("\n\n", probe + 1)) {
      if (label(text.substr(probe + 2))) {
        next = probe;
        break;
      }
    }
    // The last message stops before the closing line break; the others stop at the empty line.
    end = next ? *next : text.size() - 1;
    if (end < start) return unknown("conversation");
    lines.push_back(Line{*speaker, std::string(text.substr(start, end - start))});
    if (!next) break;
    // One break closes this message and the other opens the next, so the position lands on the
    // label.
    at = *next + 2;
  }
  return lines;
}

std::expected<interview::Summary, std::string> read_summary(std::string_view text) {
  // Two gates: the text must be JSON within the depth limit, then have the shape of a summary.
  // Only the second adds its own reason to the message.
  const auto value = json_text::parse(text, json_text::DEPTH_LIMIT);
  if (!value) return unknown("summary");
  auto summary = interview::summary_from_json(*value);
  if (!summary) return unknown("summary: " + summary.error());
  return *summary;
}

// Reads the sections strictly in the order they are written, since each heading is searched for
// only in what the previous one left over. The text must end with TURN_TAIL, so the caller cuts it
// there first.
std::expected<interview::Interview, std::string> read_turn_prompt(std::string_view text) {
  Reader reader(text);
  if (!reader.take(TURN_HEAD)) return unknown("start");
  interview::Interview state;
  // A turn prompt exists only for an interview under way, so this is set without being read from
  // the text.
  state.started = true;
  const auto name_line = reader.until(SUMMARY_HEAD);
  if (!name_line) return unknown("name line");
  state.name = TRY(read_name(*name_line));
  // JSON strings hold no raw line breaks, so the first closing brace on a line of its own ends it.
  const auto summary = reader.until(std::string(SUMMARY_END) + std::string(SUGGESTIONS_HEAD));
  if (!summary) return unknown("summary");
  // Puts back the brace that the search for the heading consumed.
  state.summary = TRY(read_summary(std::string(*summary) + "\n}"));
  const auto suggestions = reader.until(STAGE_HEAD);
  if (!suggestions) return unknown("suggestions");
  // A parse failure becomes JSON null, which is no array, so broken JSON and JSON of the wrong
  // type end in the same error.
  const Json list = json_text::parse(*suggestions, json_text::DEPTH_LIMIT).value_or(Json());
  if (!list.is_array() || !std::ranges::all_of(list, [](const Json& s) { return s.is_string(); }))
    return unknown("suggestions");
  // The conversion would throw on an element that isn't a string, hence the check just before it.
  state.suggestions = list.get<std::vector<std::string>>();
  const auto stage = reader.until(UNASKED_HEAD);
  if (!stage || !read_stage(*stage)) return unknown("stage");
  state.stage = *read_stage(*stage);
  const auto unasked = reader.until(STOCK_HEAD);
  if (!unasked) return unknown("unasked topics");
  const auto topics = TRY(read_topics(*unasked));
  // The prompt lists what is unasked, so the asked topics are the others. They come out in the
  // order of TOPICS, not in the order the questions came up, and guess() relies on that when it
  // takes the last one.
  for (const auto topic : interview::TOPICS) {
    if (std::ranges::find(topics, topic) == topics.end()) state.asked.emplace_back(topic);
  }
  // The phrases themselves are dropped; the call only moves past them and confirms that the
  // heading is there.
  if (!reader.until(CONVERSATION_HEAD)) return unknown("stock phrases");
  const auto conversation = before_tail(reader.rest(), TURN_TAIL);
  if (!conversation) return unknown("end");
  state.transcript = TRY(read_conversation(*conversation));
  return state;
}

// Splits "{feedback} The draft was:\n\"{draft}" as the redo and read-back prompts write it.
bool read_feedback_and_draft(std::string_view middle, Prompt& prompt) {
  if (!middle.starts_with("\n\n")) return false;
  middle.remove_prefix(2);
  // The first mark splits the text, so a draft that repeats the mark stays whole while feedback
  // containing it would be cut short.
  const auto at = middle.find(DRAFT_MARK);
  if (at == std::string_view::npos) return false;
  prompt.feedback = middle.substr(0, at);
  prompt.draft = middle.substr(at + DRAFT_MARK.size());
  return true;
}

std::expected<void, std::string> read_redo(std::string_view rest, Prompt& prompt) {
  // The note stands last, so it is taken off first and rest then ends with one of the two tails
  // below.
  if (const auto without_note = before_tail(rest, NOTE_TAIL)) {
    // Searched from the back because the draft earlier in the text could hold the same words.
    const auto at = without_note->rfind(NOTE_HEAD);
    if (at == std::string_view::npos) return unknown("anything-else note");
    prompt.anything_else = std::string(without_note->substr(at + NOTE_HEAD.size()));
    rest = without_note->substr(0, at);
  }
  // The feedback is free text, so the fixed ending alone decides the kind. Neither tail is an
  // ending of the other, so the order of the two doesn't matter.
  for (const auto& [tail, kind] :
       {std::pair{REDO_TAIL, PromptKind::redo}, std::pair{READ_BACK_TAIL, PromptKind::read_back}}) {
    if (const auto middle = before_tail(rest, tail)) {
      if (!read_feedback_and_draft(*middle, prompt)) return unknown("redo");
      prompt.kind = kind;
      return {};
    }
  }
  return unknown("redo");
}

// Works inwards from both ends: the head and the topic's description come off the front, the tail
// off the back, and the draft is what remains before the last request to ask.
std::expected<void, std::string> read_unasked(std::string_view rest, Prompt& prompt) {
  Reader reader(rest);
  if (!reader.take(UNASKED_REDO_HEAD) || !reader.until(UNASKED_REDO_DRAFT))
    return unknown("unasked redo");
  const auto tail = before_tail(reader.rest(), UNASKED_REDO_TAIL);
  if (!tail) return unknown("unasked redo");
  // The last match is used so that a draft quoting this sentence isn't cut in two.
  const auto ask_at = tail->rfind(UNASKED_REDO_ASK);
  if (ask_at == std::string_view::npos) return unknown("unasked redo");
  prompt.draft = tail->substr(0, ask_at);
  Reader asks(tail->substr(ask_at + UNASKED_REDO_ASK.size()));
  const auto topic = asks.until(UNASKED_REDO_SET);
  // The topic stands in the text twice, after "ask about" and after "Set asks to". Both must be
  // the same known key, which catches a text that was split at the wrong place.
  if (!topic || !interview::is_topic(*topic) || asks.rest() != *topic)
    return unknown("unasked redo topic");
  prompt.topic = *topic;
  prompt.kind = PromptKind::unasked;
  return {};
}

// The phrase is read from the front and the stage and asks from the back, leaving the draft
// between them free to contain nearly anything.
std::expected<void, std::string> read_british(std::string_view rest, Prompt& prompt) {
  Reader reader(rest);
  if (!reader.take(BRITISH_HEAD)) return unknown("british redo");
  const auto phrase = reader.until(BRITISH_DRAFT);
  if (!phrase) return unknown("british redo");
  prompt.phrase = *phrase;
  auto tail = before_tail(reader.rest(), BRITISH_TAIL);
  if (!tail) return unknown("british redo");
  const auto stage_at = tail->rfind(BRITISH_STAGE);
  if (stage_at == std::string_view::npos) return unknown("british redo");
  prompt.draft = tail->substr(0, stage_at);
  const auto settings = tail->substr(stage_at + BRITISH_STAGE.size());
  // Splits settings such as "review", asks "" into the quoted stage and a JSON string.
  const auto asks_at = settings.find(BRITISH_ASKS);
  if (asks_at == std::string_view::npos) return unknown("british redo");
  const auto stage = read_stage(settings.substr(0, asks_at));
  // Reading asks as JSON removes its quotes and escapes and lets an empty string through, which is
  // a valid value when the turn asked about no topic.
  const Json asks =
      json_text::parse(settings.substr(asks_at + BRITISH_ASKS.size()), json_text::DEPTH_LIMIT)
          .value_or(Json());
  if (!stage || !asks.is_string()) return unknown("british redo");
  prompt.stage = *stage;
  prompt.asks = asks.get<std::string>();
  prompt.kind = PromptKind::british;
  return {};
}

}  // namespace

namespace {

// What a redo adds after the prompt it builds on.
std::expected<void, std::string> read_rest(std::string_view rest, Prompt& prompt) {
  // Nothing was added, so the kind the caller has set, opening or turn, stands.
  if (rest.empty()) return {};
  // The kinds with a fixed beginning are tested first. A redo or read-back begins with free
  // feedback, so read_redo comes last and takes whatever is left.
  if (rest.starts_with(UNASKED_REDO_HEAD)) return read_unasked(rest, prompt);
  if (rest.starts_with(BRITISH_HEAD)) return read_british(rest, prompt);
  if (rest.starts_with(NOTHING_ELSE_HEAD)) {
    const auto draft = before_tail(rest.substr(NOTHING_ELSE_HEAD.size()), NOTHING_ELSE_TAIL);
    if (!draft) return unknown("nothing-else redo");
    prompt.draft = *draft;
    prompt.kind = PromptKind::nothing_else;
    return {};
  }
  return read_redo(rest, prompt);
}

}  // namespace

std::expected<Prompt, std::string> read_prompt(std::string_view text) {
  Prompt prompt;
  if (text.starts_with(OPENING_HEAD)) {
    // The name line holds no line break, so the first closing sentence ends the opening prompt.
    const auto end = text.find(OPENING_TAIL, OPENING_HEAD.size());
    if (end == std::string_view::npos) return unknown("opening");
    prompt.opening = true;
    prompt.kind = PromptKind::opening;
    prompt.state.started = true;
    // Only the name and the started flag are filled in. The transcript stays empty, which decide()
    // takes as the sign to ask the first question.
    prompt.state.name = TRY(read_name(text.substr(OPENING_HEAD.size(), end - OPENING_HEAD.size())));
    TRY(read_rest(text.substr(end + OPENING_TAIL.size()), prompt));
    return prompt;
  }
  // The turn prompt ends at one of the places its last line appears; a draft quoted after it
  // could repeat that line, so each place is tried from the last.
  const auto read_at = [&](std::size_t end) -> std::expected<Prompt, std::string> {
    // Each attempt fills a new candidate, so a failed one leaves no half-read state behind for the
    // next.
    Prompt candidate;
    candidate.state = TRY(read_turn_prompt(text.substr(0, end + TURN_TAIL.size())));
    // Set before read_rest, which overwrites it when a redo follows.
    candidate.kind = PromptKind::turn;
    TRY(read_rest(text.substr(end + TURN_TAIL.size()), candidate));
    return candidate;
  };
  std::optional<std::string> first_error;
  std::size_t tries = 0;
  // A wrong place usually fails soon, since the text before it or after it doesn't fit. At
  // position zero the search stops, because end - 1 would wrap round to the largest value and find
  // the same place again.
  for (auto end = text.rfind(TURN_TAIL); end != std::string_view::npos && tries++ < MOST_TRIES;
       end = end == 0 ? std::string_view::npos : text.rfind(TURN_TAIL, end - 1)) {
    auto read = read_at(end);
    if (read) return read;
    // Keeps the error from the last place in the text, the first one tried; later attempts don't
    // replace it.
    if (!first_error) first_error = read.error();
  }
  // Without any place to try there is no error yet, so the missing last line is reported.
  return std::unexpected(first_error ? *first_error : unknown("end").error());
}

std::expected<PlanPrompt, std::string> read_plan_prompt(std::string_view text) {
  Reader reader(text);
  if (!reader.take(PLAN_HEAD)) return unknown("start");
  const auto summary = reader.until(std::string(SUMMARY_END) + std::string(PLAN_CONVERSATION));
  if (!summary) return unknown("summary");
  PlanPrompt plan;
  plan.summary = TRY(read_summary(std::string(*summary) + "\n}"));
  // Nothing may follow the plan's tail, so a single check at the end is enough and no search from
  // the back is needed as in read_prompt.
  const auto conversation = before_tail(reader.rest(), PLAN_TAIL);
  if (!conversation) return unknown("end");
  plan.transcript = TRY(read_conversation(*conversation));
  return plan;
}

}  // namespace service::scripted
