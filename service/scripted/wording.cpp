/*
 * Puts together the text of one reply from fixed sentences and the person's own words. reply()
 * picks a path by the move of the step, the helpers build their parts, and add() joins them with
 * spaces. What differs from topic to topic sits in one table, found by topic key. With w.plain
 * set, the name, title and summary values are left out and fixed sentences take their place;
 * said.fresh selects other wording where there is some. Nothing is stored between calls, so what
 * went before has to arrive in the arguments.
 */
#include "service/scripted/wording.hpp"

#include <array>
#include <cstdint>

#include "service/scripted/knowledge.hpp"
#include "service/scripted/write_up.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"
#include "voice/voice.hpp"

namespace service::scripted {

namespace {

// topic is the key shared with the summary. label opens a line of the read-back, and phrase is the
// same name shaped for the middle of a sentence.
struct TopicWords {
  std::string_view topic;
  std::string_view label;
  std::string_view phrase;
  std::string_view question;   // the turn's one question
  std::string_view statement;  // the same, asked without a question mark
  std::string_view reaction;   // after the person answered it, when their words can't be named
  std::string_view fresh_reaction;
  // After the person answered it, naming a detail of the answer ({}); chosen from the answer.
  std::array<std::string_view, 3> acknowledgements;
};

// The order here is the order of the read-back. The number six and the names of the parts are also
// written out in sentences below, so adding a topic means changing those too.
constexpr std::array<TopicWords, 6> TOPIC_WORDS = {{
    {"idea",
     "The idea",
     "the idea",
     "What's the app you have in mind?",
     "Tell me about the app you have in mind.",
     "Thanks, that's a clear place to start.",
     "Noted, I have the idea down.",
     {"{} \u2014 that's a clear place to start.", "{}: a good thing to build, and I have it down.",
      "{} \u2014 I like it."}},
    {"audience",
     "Who it's for",
     "who it's for",
     "Who do you picture using it?",
     "Next, tell me who you picture using it.",
     "Good, now I know who it's for.",
     "Noted, I have the people it's for.",
     {"{} \u2014 I'll keep them in mind.", "{}: they're the ones it has to work for.",
      "So it's for {}."}},
    {"why",
     "Why you want it",
     "why you want it",
     "What makes you want to build it?",
     "Next, tell me what makes you want to build it.",
     "Thanks, that helps me understand why it matters to you.",
     "Noted, I have your reason down.",
     {"{} \u2014 that's a good reason to build it.", "{}: that reason will shape the plan.",
      "That's a real reason: {}."}},
    {"feel",
     "How it should feel",
     "how it should feel",
     "How do you want it to feel when someone uses it?",
     "Next, tell me how you want it to feel when someone uses it.",
     "That gives me a good sense of the feel you're after.",
     "Noted, I have the feel down.",
     {"{} \u2014 I can design toward that.", "{}: that tells me a lot about the screens.",
      "That gives the design a direction: {}."}},
    {"platform",
     "Where it runs",
     "where it runs",
     "Where should it run: on a phone, on a computer, or in a web browser?",
     "Next, tell me where it should run: on a phone, on a computer, or in a web browser.",
     "Good, I know where it needs to run.",
     "Noted, I have where it will run.",
     {"{} \u2014 I know what to plan for.", "{}: that settles where it runs.",
      "That settles where it runs: {}."}},
    {"done",
     "What done looks like",
     "what done looks like",
     "What would it need to do for you to call it done?",
     "Next, tell me what it would need to do for you to call it done.",
     "Thanks, that gives us a clear finish line.",
     "Noted, I have your finish line.",
     {"{} \u2014 that's a finish line we can test.", "{}: that's the test it has to pass.",
      "A clear finish line: {}."}},
}};

// A vague answer, asked again once with examples, then left open.
// Each names its topic, so two in one interview never read the same.
constexpr std::array<std::string_view, 2> NOT_SETTLED = {
    "That's fine: {} doesn't have to be settled yet.", "No rush on {}; it can stay open for now."};
// An acknowledgement names at most this many of the person's words.
constexpr std::size_t ACK_WORDS = 10;
constexpr std::string_view LEFT_OPEN =
    "No problem: I'll mark {} as not decided yet and put it on the plan's list of open questions.";
constexpr std::string_view THE_APP = "the {}";
constexpr std::string_view CHANGED = "I've changed {} to {}.";
constexpr std::size_t READ_BACK_SENTENCE = ROW_LIMIT;
constexpr std::size_t READ_BACK_WORDS = 16;

constexpr std::string_view GREETING_NAMED = "Hi {}, I'm Orrin.";
constexpr std::string_view GREETING = "Hi, I'm Orrin.";
constexpr std::string_view FRESH_GREETING_NAMED = "Hello {}, this is Orrin.";
constexpr std::string_view FRESH_GREETING = "Hello, this is Orrin.";
constexpr std::string_view INTRO =
    "I'll ask about the app you want to build, one question at a time, and keep a running summary "
    "beside our chat.";
constexpr std::string_view FIRST_QUESTION = "To start, what's the app you have in mind?";
constexpr std::string_view FIRST_STATEMENT = "To start, tell me about the app you have in mind.";

// No period follows the last slot, because sentence() has already ended the value. READ_BACK_ROW
// relies on the same.
constexpr std::string_view KNOWN_ALREADY = "Here's what I have for {}: {}";
constexpr std::string_view CHECK_KNOWN = "Is that right, or what would you add?";

constexpr std::string_view ALL_NOTED = "I've noted all six points in the summary.";
constexpr std::string_view ANYTHING_ELSE = "Is there anything else you want in the first version?";
constexpr std::string_view ANYTHING_ELSE_STATEMENT =
    "Tell me if there's anything else you want in the first version.";

constexpr std::string_view INVITE_MORE =
    "I've added that to what the first version needs. If there's nothing else, say so and I'll "
    "read the summary back.";
constexpr std::string_view FRESH_INVITE_MORE =
    "That's in the summary now. Once there's nothing else to add, I'll read it all back.";

constexpr std::string_view READ_BACK_OPENING = "Here's what I have.";
constexpr std::string_view READ_BACK_OPENING_NAMED = "Here's what I have, {}.";
constexpr std::string_view FRESH_READ_BACK_OPENING = "Let me read it back.";
constexpr std::string_view READ_BACK_AGAIN = "Here's the updated summary.";
constexpr std::string_view FRESH_READ_BACK_AGAIN = "Let me read back the updated summary.";
constexpr std::string_view READ_BACK_ROW = "{}: {}";
constexpr std::string_view READ_BACK_PLAIN = "All six points are in the summary beside our chat.";
constexpr std::string_view READ_BACK_CLOSE =
    "If that's right, say so and I'll write your plan. If anything should change, tell me which "
    "part.";

constexpr std::string_view WHICH_PART =
    "Sure. Tell me which part to change: the idea, who it's for, why you want it, how it should "
    "feel, where it runs, or what done looks like.";
constexpr std::string_view FRESH_WHICH_PART =
    "I can change any part. Name the one to fix: the idea, who it's for, why you want it, how it "
    "should feel, where it runs, or what done looks like.";

constexpr std::string_view ASK_CHANGE = "Let's change {}.";
constexpr std::string_view CHANGE_QUESTION = "What should it say instead?";
constexpr std::string_view CHANGE_STATEMENT = "Tell me what it should say instead.";

constexpr std::string_view COMPLETE_NAMED = "Thank you, {}. I'll write up your plan now.";
constexpr std::string_view COMPLETE = "Thank you. I'll write up your plan now.";
constexpr std::string_view FRESH_COMPLETE = "Great, I'll start on your plan now.";

// Null for a topic outside the table, the empty one included. reaction() and read_back() lean on
// that: an empty reacted_to means there is no answer to respond to.
const TopicWords* words_of(std::string_view topic) {
  for (const auto& words : TOPIC_WORDS) {
    if (words.topic == topic) return &words;
  }
  return nullptr;
}

std::string fill(std::string_view pattern, std::string_view argument) {
  return text::fill(pattern, {argument});
}

// A value from the summary as a sentence of its own.
std::string sentence(std::string_view value) {
  // The empty test comes first because back() on an empty string is undefined. "Calm" becomes
  // "Calm." and "Calm!" stays as it is.
  std::string out(text::trim(value));
  if (out.empty() || (out.back() != '.' && out.back() != '!' && out.back() != '?')) out += '.';
  return out;
}

// Skipping empty parts lets callers pass a piece that may be missing, such as an empty reaction,
// without a leading or doubled space.
void add(std::string& out, std::string_view part) {
  if (part.empty()) return;
  if (!out.empty()) out += ' ';
  out += part;
}

// FNV-1a: the same answer picks the same words on every machine and every run.
std::size_t pick(std::string_view text, std::size_t choices) {
  // Bytes are read as unsigned char, since a signed one would be sign-extended before the XOR and
  // change the hash of non-ASCII text. The multiplication wraps at 64 bits, and choices must not
  // be zero.
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return static_cast<std::size_t>(hash % choices);
}

// The app named inside a sentence, "the family recipe box", or empty without a title.
std::string the_app(const Wording& w) {
  if (w.plain || !w.summary || text::blank(w.summary->title)) return {};
  return text::fill(THE_APP, {inside(text::trim(w.summary->title))});
}

// A topic left open is answered first. Otherwise a detail of the answer is named if one was found
// and the reply is not plain; a fixed sentence covers the rest.
std::string reaction(const Said& said, const Wording& w) {
  const auto* words = words_of(said.reacted_to);
  if (!words) return {};
  const std::string row =
      w.summary ? std::string(text::trim(w.summary->topic(said.reacted_to))) : "";
  // Checked before w.plain, so a plain reply also says that the topic stays open. Further down,
  // the marker could be taken for the person's own words and named back to them.
  if (row == NOT_DECIDED) return text::fill(LEFT_OPEN, {words->phrase});
  const auto named = detail(
      write_up(said.reacted_to, w.answered.empty() ? row : w.answered, View::person), ACK_WORDS);
  if (w.plain || named.empty())
    return std::string(said.fresh ? words->fresh_reaction : words->reaction);
  const auto& choices = words->acknowledgements;
  // The index comes from the row, so the same row gets the same sentence. A fresh reply moves on
  // by one and wraps: if pick gives 2, it takes (2 + 1) % 3 = 0, so it differs from the usual
  // choice.
  const auto chosen = choices[(pick(row, choices.size()) + (said.fresh ? 1 : 0)) % choices.size()];
  // A detail that opens the sentence is used as it is; further in, as in "So it's for {}.", it
  // goes through inside() first.
  return text::fill(chosen, {chosen.starts_with("{}") ? named : inside(named)});
}

// A vague answer's topic again: kindly, with examples fitting the topic and the app.
std::string ask_again(const Said& said, const Wording& w) {
  // Taking turns, so a second vague answer in one interview is met with other words.
  std::string out = text::fill(NOT_SETTLED[(w.helped + (said.fresh ? 1 : 0)) % NOT_SETTLED.size()],
                               {topic_phrase(said.step.topic)});
  add(out, help_for(said.step.topic, the_app(w)));
  add(out, HELP_END);
  return out;
}

// A row in one short sentence for the read-back.
std::string short_sentence(std::string_view row) {
  // A short first sentence stands for the whole row. If it is too long, or none is found, detail()
  // works on the full row with READ_BACK_WORDS as its limit.
  const auto first = voice::sentences(row);
  if (!first.empty() && text::length(first.front()) <= READ_BACK_SENTENCE)
    return sentence(first.front());
  return sentence(detail(row, READ_BACK_WORDS));
}

std::string ask_topic(const Said& said, const Wording& w) {
  const Step& step = said.step;
  const auto* words = words_of(step.topic);
  if (!words) return {};
  // Help replaces both reaction and question, so it is decided before either is built. Its first
  // line alternates: w.helped at 0 takes the first NOT_SETTLED pattern, at 1 the second, and
  // said.fresh swaps them.
  if (said.helped) return ask_again(said, w);
  std::string out;
  // Both conditions are needed: coming back to the idea after another answer does not greet the
  // person again.
  const bool opening = said.reacted_to.empty() && step.topic == "idea";
  if (opening) {
    const bool named = w.name && !w.plain;
    if (said.fresh)
      add(out, named ? fill(FRESH_GREETING_NAMED, *w.name) : std::string(FRESH_GREETING));
    else
      add(out, named ? fill(GREETING_NAMED, *w.name) : std::string(GREETING));
    add(out, INTRO);
  } else {
    add(out, reaction(said, w));
  }
  // The conditional yields a temporary string, and binding it to a const reference keeps it alive
  // until the function returns.
  const std::string& known = w.summary ? w.summary->topic(step.topic) : std::string();
  // A topic that already has a value is put up for confirmation, and the early return keeps the
  // ordinary question from following. A plain reply can't show the value, so it asks the ordinary
  // question.
  if (!opening && !text::blank(known) && !w.plain) {
    add(out, text::fill(KNOWN_ALREADY, {words->phrase, sentence(known)}));
    add(out, CHECK_KNOWN);
    return out;
  }
  if (opening)
    add(out, said.statement ? FIRST_STATEMENT : FIRST_QUESTION);
  else
    add(out, said.statement ? words->statement : words->question);
  return out;
}

std::string read_back(const Said& said, const Wording& w) {
  std::string out;
  const bool named = w.name && !w.plain;
  // When this is null, changed_to stays empty, so changed->phrase below is reached only with a
  // valid pointer.
  const auto* changed = words_of(said.reacted_to);
  const auto changed_to = changed && !w.plain && !w.answered.empty()
                              ? detail(write_up(said.reacted_to, w.answered, View::person))
                              : std::string();
  // The branch order is a priority: name the change, else say the summary was updated, and use a
  // first-time opening only when said.again is off. A fresh reply doesn't name the change.
  if (said.again && !changed_to.empty() && !said.fresh)
    add(out, text::fill(CHANGED, {changed->phrase, inside(changed_to)}));
  else if (said.again)
    add(out, said.fresh ? FRESH_READ_BACK_AGAIN : READ_BACK_AGAIN);
  else if (said.fresh)
    add(out, FRESH_READ_BACK_OPENING);
  else
    add(out, named ? fill(READ_BACK_OPENING_NAMED, *w.name) : std::string(READ_BACK_OPENING));
  // The fixed line also covers a missing summary, which the loop would dereference.
  if (w.plain || !w.summary) {
    add(out, READ_BACK_PLAIN);
  } else {
    // Walking the table rather than the summary fixes the order and gives every topic a row,
    // answered or not.
    for (const auto& words : TOPIC_WORDS) {
      add(out,
          text::fill(READ_BACK_ROW, {words.label, short_sentence(w.summary->topic(words.topic))}));
    }
  }
  add(out, READ_BACK_CLOSE);
  return out;
}

}  // namespace

std::string_view topic_phrase(std::string_view topic) {
  const auto* words = words_of(topic);
  return words ? words->phrase : std::string_view();
}

// anything_else returns from inside the switch because there the ending takes the place of the
// question. For the other moves it is added after the text.
std::string reply(const Said& said, const Wording& w) {
  std::string out;
  switch (said.step.move) {
    case Move::ask_topic:
      out = ask_topic(said, w);
      break;
    case Move::anything_else:
      add(out, said.fresh ? std::string(ALL_NOTED) : reaction(said, w));
      // Without a known topic to react to, the turn would otherwise open with the bare question.
      if (out.empty()) add(out, ALL_NOTED);
      if (said.ending)
        add(out, *said.ending);
      else
        add(out, said.statement ? ANYTHING_ELSE_STATEMENT : ANYTHING_ELSE);
      return out;
    case Move::invite_more:
      add(out, said.fresh ? FRESH_INVITE_MORE : INVITE_MORE);
      break;
    case Move::read_back:
      out = read_back(said, w);
      break;
    case Move::which_part:
      add(out, said.fresh ? FRESH_WHICH_PART : WHICH_PART);
      break;
    case Move::ask_change:
      add(out, fill(ASK_CHANGE, topic_phrase(said.step.topic)));
      add(out, said.statement ? CHANGE_STATEMENT : CHANGE_QUESTION);
      break;
    case Move::complete:
      if (said.fresh)
        add(out, FRESH_COMPLETE);
      else
        add(out, w.name && !w.plain ? fill(COMPLETE_NAMED, *w.name) : std::string(COMPLETE));
      break;
  }
  // The ends_with test keeps the ending from appearing twice when the text already closes with it.
  if (said.ending && !out.ends_with(*said.ending)) add(out, *said.ending);
  return out;
}

}  // namespace service::scripted
