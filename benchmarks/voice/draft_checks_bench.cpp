// The wording checks one turn runs on one draft, late in a long interview.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "interview/interview.hpp"
#include "voice/voice.hpp"

namespace {

using interview::Interview;
using interview::Speaker;
using interview::Turn;

// Builds an interview and a draft reply from fixed word lists, then times the wording checks run
// over the two. Sentences make up replies, and replies fill both the transcript and the draft, all
// before the timed loop, so building them is not measured. The seeds are fixed, so one standard
// library gives the same text on each run. One word is drawn per position whatever the typographic
// flag, so the two registered benchmarks read the same words and differ only in the added
// apostrophes.
constexpr int MOST_TURNS = 200;
constexpr std::size_t REPLY_WORDS = 60;

// Free of the British phrases and of "anything else", so every check scans everything.
const std::vector<std::string_view> NOTED_WORDS = {
    "app",       "parents",   "meals",    "weekly",    "budget",   "planner", "shared",  "list",
    "groceries", "family",    "calendar", "reminders", "phone",    "tablet",  "offline", "sync",
    "recipes",   "quick",     "simple",   "calm",      "friendly", "colors",  "dark",    "mode",
    "launch",    "beta",      "friends",  "school",    "evenings", "busy",    "people",  "kids",
    "the",       "a",         "to",       "of",        "for",      "and",     "it",      "is",
    "that",      "you",       "with",     "when",      "we",       "are",     "on",      "in",
    "they",      "want",      "use",      "every",     "day",      "plans",   "change",  "often",
    "nobody",    "remembers", "whose",    "turn",      "cooking",  "tonight", "works",   "fine"};
// No word here is also in NOTED_WORDS, so the draft shares none with the generated replies.
const std::vector<std::string_view> DRAFT_WORDS = {
    "which",    "screens", "matter",  "first", "export", "printing", "sharing", "invites",
    "accounts", "login",   "privacy", "cloud", "backup", "widgets",  "watch",   "voice"};

std::string sentence_of(std::mt19937& random, const std::vector<std::string_view>& vocabulary,
                        std::size_t count, bool typographic, char mark) {
  // The vocabulary must not be empty, or size() - 1 wraps round to a huge index.
  std::uniform_int_distribution<std::size_t> pick(0, vocabulary.size() - 1);
  std::string sentence;
  for (std::size_t i = 0; i < count; ++i) {
    std::string word(vocabulary[pick(random)]);
    // Works only on a lowercase ASCII first letter, which the words in both lists have.
    if (i == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    // Counting from 0, words 3 and 9 of a twelve-word sentence get the suffix, so a sixty-word
    // reply holds ten.
    if (typographic && i % 6 == 3) word += "\u2019s";
    if (!sentence.empty()) sentence += i % 7 == 4 ? ", " : " ";
    sentence += word;
  }
  sentence += mark;
  return sentence;
}

// About sixty words: statements, then one question.
std::string reply_of(std::mt19937& random, const std::vector<std::string_view>& vocabulary,
                     bool typographic) {
  std::string reply;
  std::size_t written = 0;
  // The strict comparison keeps words back for the question: at 48 written, 48 + 12 is not below
  // 60, so four statements leave twelve words.
  while (written + 12 < REPLY_WORDS) {
    reply += sentence_of(random, vocabulary, 12, typographic, '.') + " ";
    written += 12;
  }
  return reply + sentence_of(random, vocabulary, REPLY_WORDS - written, typographic, '?');
}

// Makes 2 * turns + 2 entries, 42 for 20 turns: the greeting, the pairs, and a last Person entry
// that the draft would answer.
Interview interview_of(int turns, bool typographic) {
  std::mt19937 random(20240611);
  Interview state;
  state.begin();
  state.transcript.push_back({Speaker::Orrin, "Hi! I'm Orrin. What would you like to build?"});
  for (int i = 0; i < turns; ++i) {
    state.transcript.push_back({Speaker::Person, reply_of(random, NOTED_WORDS, typographic)});
    state.transcript.push_back({Speaker::Orrin, reply_of(random, NOTED_WORDS, typographic)});
  }
  state.transcript.push_back({Speaker::Person, reply_of(random, NOTED_WORDS, typographic)});
  state.asked.assign(interview::TOPICS.begin(), interview::TOPICS.end());
  return state;
}

Turn draft_of(bool typographic) {
  std::mt19937 random(7);
  Turn draft;
  draft.reply = reply_of(random, DRAFT_WORDS, typographic);
  draft.asks = "done";
  return draft;
}

void checks_on_one_draft(benchmark::State& bench, bool typographic) {
  const Interview state = interview_of(static_cast<int>(bench.range(0)), typographic);
  const Turn draft = draft_of(typographic);
  for (auto _ : bench) {
    // Collected inside the loop, so this cost is part of the measured time.
    const std::vector<std::string> earlier = interview::earlier_replies(state);
    const bool asked_before = std::ranges::any_of(earlier, [](const std::string& reply) {
      return voice::anything_else_question(reply).has_value();
    });
    std::optional<std::string> first_time;
    // Runs only when no earlier reply matched; a match in the transcript would drop this call from
    // the timing.
    if (!asked_before) first_time = voice::anything_else_question(draft.reply);
    const bool nothing_else = state.said_nothing_else();
    const bool holds_back = state.holds_back(draft);
    const bool re_asked = voice::re_asks(earlier, draft.reply);
    // The view points into earlier, which lives until the iteration ends.
    const bool second = voice::second_question_in_a_row(
        earlier.empty() ? std::nullopt : std::optional<std::string_view>(earlier.back()),
        draft.reply);
    const std::optional<std::string_view> phrase = voice::british(draft.reply);
    // Nothing else reads the results, so without these calls the compiler could drop the work
    // being timed.
    benchmark::DoNotOptimize(first_time);
    benchmark::DoNotOptimize(nothing_else);
    benchmark::DoNotOptimize(holds_back);
    benchmark::DoNotOptimize(re_asked);
    benchmark::DoNotOptimize(second);
    benchmark::DoNotOptimize(phrase);
  }
  // Counts the generated Orrin replies; the greeting is not included.
  bench.counters["earlier_replies"] = static_cast<double>(bench.range(0));
}

void plain_ascii(benchmark::State& bench) {
  checks_on_one_draft(bench, false);
}
// Services often write contractions with U+2019, which takes the ICU path.
void typographic_apostrophes(benchmark::State& bench) {
  checks_on_one_draft(bench, true);
}

BENCHMARK(plain_ascii)->Arg(20)->Arg(100)->Arg(MOST_TURNS)->Unit(benchmark::kMicrosecond);
BENCHMARK(typographic_apostrophes)
    ->Arg(20)
    ->Arg(100)
    ->Arg(MOST_TURNS)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
