/*
 * Compares whole prompts with literal text, so a changed word, blank line or section order in the
 * prompt builder shows up here. An interview with an empty transcript gives the opening prompt;
 * one with lines gives the full prompt with summary, suggestions, stage, topics left, stock
 * phrases and conversation. The redo tests expect that full prompt, held in SMALL_PROMPT, followed
 * by their own ending. SMALL_PROMPT and small() describe the same interview and have to change
 * together.
 */
#include <gtest/gtest.h>

#include "interview/fixtures.hpp"
#include "interview/interview.hpp"

namespace interview {
namespace {

using namespace fixtures;

TEST(OpeningPrompt, ShowsOnlyTheNameLine) {
  Interview nameless;
  EXPECT_EQ(nameless.prompt(),
            "The person has just opened a new kickoff interview and hasn't said anything yet.\n\n"
            "Their name: not given; call them \"you\"\n\n"
            "Write Orrin's opening turn.");

  // A summary, suggestions and asked topics left over must not leak into the opening.
  Interview named;
  // The transcript stays empty, and that alone keeps this the opening prompt: neither the filled
  // summary nor the review stage turns it into a mid-interview one.
  named.name = "Ada Lovelace";
  named.summary = full_summary();
  named.suggestions = {"charts"};
  named.asked = {"idea"};
  named.stage = Stage::review;
  EXPECT_EQ(named.prompt(),
            "The person has just opened a new kickoff interview and hasn't said anything yet.\n\n"
            "Their name: Ada Lovelace\n\n"
            "Write Orrin's opening turn.");
}

TEST(TurnPrompt, MidInterview) {
  Interview interview;
  interview.name = "Sam";
  // These values try the JSON escaping in the summary block: quotes, a backslash, control
  // characters and letters beyond ASCII. A hex escape takes in every hex digit after it, so the
  // space after \x1f is what ends it.
  interview.summary = {.title = "Tide \"Log\"",
                       .idea = "A log\x1f for tides",
                       .audience = "Sailors \u2014 caf\u00e9 owners",
                       .why = "",
                       .feel = "Calm\tand\r\nquiet",
                       .platform = "C:\\tides",
                       .done = "\b\f\x7f"};
  interview.suggestions = {"Add a tide chart", "Offline \"first\""};
  // Asked out of order on purpose. The topics left are still listed in topic order: why, feel,
  // platform, done.
  interview.asked = {"audience", "idea"};
  // The person says "sounds good" and "Got it", but only Orrin's own "Got it" counts, so the stock
  // line holds one phrase. Conversation text is not escaped, and the person's line breaks come
  // through as they are.
  interview.transcript = {
      orrin("Hi! What would you like to build?"),
      person("A tide log, sounds good to me. Got it?"),
      orrin("Got it. Who is it for?"),
      person("Sailors.\nAnd caf\u00e9 owners\non the coast."),
  };
  // The raw literal is broken off for \x7f because a raw string would show the escape as four
  // characters. That byte is expected unescaped, since JSON only demands escapes below 0x20, and é
  // and the dash stay as plain UTF-8 too.
  EXPECT_EQ(interview.prompt(), R"(The kickoff interview so far.

Their name: Sam

The summary as it stands:
{
  "title": "Tide \"Log\"",
  "idea": "A log\u001f for tides",
  "audience": "Sailors — café owners",
  "why": "",
  "feel": "Calm\tand\r\nquiet",
  "platform": "C:\\tides",
  "done": "\b\f)"
                                "\x7f"
                                R"("
}

Your open suggestions:
[
  "Add a tide chart",
  "Offline \"first\""
]

Stage: "interviewing"

Topics you haven't asked about yet (each needs its own question before the read-back): why, feel, platform, done

Stock phrases you've already used (don't use them again): got it

Conversation:

Orrin: Hi! What would you like to build?

Person: A tide log, sounds good to me. Got it?

Orrin: Got it. Who is it for?

Person: Sailors.
And café owners
on the coast.

Write Orrin's next turn.)");
}

TEST(TurnPrompt, AllAskedAndNoneUsed) {
  Interview interview;
  interview.summary = full_summary();
  // All six topics in reverse order: with nothing left the line says so in words instead of ending
  // empty. The empty suggestion list is written as [] on one line.
  interview.asked = {"done", "platform", "feel", "why", "audience", "idea"};
  interview.stage = Stage::review;
  interview.transcript = {orrin("Hello."), person("Hi")};
  EXPECT_EQ(interview.prompt(), R"(The kickoff interview so far.

Their name: not given; call them "you"

The summary as it stands:
{
  "title": "",
  "idea": "a tide log",
  "audience": "sailors",
  "why": "paper logs get wet",
  "feel": "calm",
  "platform": "phones",
  "done": "a week of logs kept"
}

Your open suggestions:
[]

Stage: "review"

Topics you haven't asked about yet (each needs its own question before the read-back): none, all six asked

Stock phrases you've already used (don't use them again): none yet

Conversation:

Orrin: Hello.

Person: Hi

Write Orrin's next turn.)");
}

// The stock-phrase line alone, for the ways a phrase can be found or missed.
std::string stock_line(const std::vector<Line>& transcript) {
  Interview interview;
  // At least one line is needed: with an empty transcript prompt() gives the opening text, which
  // has no stock line.
  interview.transcript = transcript;
  const auto prompt = interview.prompt();
  const std::string lead = "Stock phrases you've already used (don't use them again): ";
  const auto from = prompt.find(lead);
  // A text that no case expects, so a missing line fails the comparison with a readable result
  // instead of throwing from substr.
  if (from == std::string::npos) return "(no stock line)";
  const auto start = from + lead.size();
  return prompt.substr(start, prompt.find('\n', start) - start);
}

TEST(TurnPrompt, StockPhrasesFoundInTheInterviewersLines) {
  struct Case {
    const char* name;
    std::vector<Line> transcript;
    const char* line;
  };
  // The search ignores case but is otherwise a plain substring search: "forgot it" contains "got
  // it" and counts. Found phrases come out in the builder's own order, so "Fair point." is said
  // first and listed last. A comma or a double space inside a phrase is enough to miss it.
  const std::vector<Case> cases = {
      {"capital letter", {orrin("Got it, a tide log.")}, "got it"},
      {"inside a longer word", {orrin("I forgot it was for sailors.")}, "got it"},
      {"the person's line counts for nothing",
       {orrin("Hi."), person("sounds good, makes sense")},
       "none yet"},
      {"list order, not text order",
       {orrin("Fair point."), person("ok"), orrin("ALL RIGHT, sounds good.")},
       "sounds good, all right, fair point"},
      {"needs the exact words", {orrin("Good, call me. Makes  sense.")}, "none yet"},
  };
  for (const auto& c : cases) EXPECT_EQ(stock_line(c.transcript), c.line) << c.name;
}

TEST(TurnPrompt, InvalidUtf8InTheSummaryIsReplacedNotFatal) {
  Interview interview;
  // The byte 0xC3 opens a two-byte UTF-8 sequence that never ends. The JSON writer's default is to
  // throw on this; the prompt must instead carry U+FFFD, the bytes EF BF BD.
  interview.summary.idea = "caf\xc3";
  interview.transcript = {orrin("Hi.")};
  EXPECT_NE(interview.prompt().find("\"idea\": \"caf\xef\xbf\xbd\","), std::string::npos);
}

// The prompt of a small interview, written out whole; every redo prompt starts with it.
constexpr const char* SMALL_PROMPT = R"(The kickoff interview so far.

Their name: not given; call them "you"

The summary as it stands:
{
  "title": "",
  "idea": "A quiet notes app",
  "audience": "",
  "why": "",
  "feel": "",
  "platform": "",
  "done": ""
}

Your open suggestions:
[]

Stage: "interviewing"

Topics you haven't asked about yet (each needs its own question before the read-back): audience, why, feel, platform, done

Stock phrases you've already used (don't use them again): none yet

Conversation:

Orrin: Hello! What are we building?

Person: A "quiet" notes app.

Write Orrin's next turn.)";

// The interview behind SMALL_PROMPT. Only idea has been asked about, which leaves five topics for
// the unasked line and for unasked_prompt.
Interview small() {
  Interview interview;
  interview.summary.idea = "A quiet notes app";
  interview.asked = {"idea"};
  interview.transcript = {orrin("Hello! What are we building?"), person("A \"quiet\" notes app.")};
  return interview;
}

// The other redo tests build on this text. If this one fails they fail with it, so look here
// first.
TEST(RedoPrompts, SmallInterviewBaseIsExact) {
  EXPECT_EQ(small().prompt(), SMALL_PROMPT);
}

TEST(RedoPrompts, Redo) {
  // The reason opens the added part and the draft follows between quotes exactly as given: its
  // outer spaces stay and its inner quotes are not escaped.
  EXPECT_EQ(
      small().redo_prompt("Your draft asked a second question in a row.", " Nice. \"Quiet\" how? "),
      std::string(SMALL_PROMPT) + R"(

Your draft asked a second question in a row. The draft was:
" Nice. "Quiet" how? "

Write this turn again. If nothing is left open now (every field filled, no suggestion waiting, and they've said there's nothing else), give the read-back with stage "review". Otherwise, unless you truly can't go on without an answer, end with a statement: say what you've noted and what you'll look at next. Use fresh words, not the draft's opening. Keep the summary and suggestions as in the draft.)");
}

// Same frame as redo_prompt, reason first and then the draft, but the instructions take the
// summary as complete and leave only the read-back or one last question.
TEST(RedoPrompts, ReadBack) {
  EXPECT_EQ(small().read_back_prompt("Your draft held back the read-back.", "Who is it for?"),
            std::string(SMALL_PROMPT) + R"(

Your draft held back the read-back. The draft was:
"Who is it for?"

Every field of the summary is filled and no suggestion is waiting. Write this turn again. If they've already said there's nothing else, give the read-back now with stage "review". If you haven't yet asked whether there's anything else they want in the first version, say what you've noted in a sentence and ask only that. Use fresh words, not the draft's opening. Keep the summary and suggestions as in the draft.)");
}

TEST(RedoPrompts, Unasked) {
  // The draft's own asks counts as asked. With idea asked in small() and why asked here, audience,
  // feel, platform and done are left, and the first of them, audience, becomes the one topic to
  // ask about.
  auto draft = turn_with(full_summary(), {}, "why", Stage::review);
  draft.reply = "Here's what I have:\n- a quiet notes app";
  EXPECT_EQ(small().unasked_prompt(draft), std::string(SMALL_PROMPT) + R"(

Your draft of this turn gave the read-back, but you haven't asked about audience, feel, platform, done yet. Every one of the six topics gets asked about before the read-back, even when you think you already know the answer. The draft was:
"Here's what I have:
- a quiet notes app"

Write this turn again with stage "interviewing". React to what they just said in a sentence, then ask about audience only, the way you'd ask anyone: if you already have something for it, say what you have and ask whether that's right or what they'd add. Never mention rules, checks, topics, "your own words" or that you're asking again. Set asks to "audience". Use fresh words, not the draft's opening. Keep the summary and suggestions as in the draft.)");
}

TEST(RedoPrompts, NothingElse) {
  // The draft's new suggestion shows up only inside the quoted reply. The open suggestions "listed
  // above" are the interview's, here none, and so the ending asks to keep the draft's summary but
  // not its suggestions.
  auto draft = turn_with(full_summary(), {"a dark mode"});
  draft.reply = "Should it have \"a dark mode\"?";
  EXPECT_EQ(small().nothing_else_prompt(draft), std::string(SMALL_PROMPT) + R"(

They've just said there's nothing else they want, but your draft of this turn brought up something new or held back the read-back. The draft was:
"Should it have "a dark mode"?"

Write this turn again with no new idea or suggestion of your own: suggestions holds only the open suggestions listed above. If every field of the summary is filled and none of those is waiting, give the read-back now with stage "review". Otherwise ask only about what's still open. Use fresh words, not the draft's opening. Keep the summary as in the draft.)");
}

}  // namespace
}  // namespace interview
