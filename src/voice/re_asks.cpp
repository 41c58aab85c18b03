// Whether a draft's question repeats something an earlier reply already stated.
#include <algorithm>
#include <span>

#include "voice/voice.hpp"

namespace voice {

namespace {

using Run = std::span<const std::string, 4>;

bool is_stop_word(std::string_view word) {
  return std::ranges::find(STOP_WORDS, word) != STOP_WORDS.end();
}

// The 4-word runs of the draft's questions that carry at least two words of substance.
std::vector<Run> telling_runs(const std::vector<std::vector<std::string>>& questions) {
  std::vector<Run> runs;
  for (const std::vector<std::string>& question : questions) {
    for (std::size_t i = 0; i + 4 <= question.size(); ++i) {
      Run run(question.data() + i, 4);
      if (std::ranges::count_if(run, [](const std::string& w) { return !is_stop_word(w); }) >= 2) {
        runs.push_back(run);
      }
    }
  }
  return runs;
}

bool holds_run(const std::vector<std::string>& noted, Run run) {
  if (noted.size() < 4) return false;
  for (std::size_t i = 0; i + 4 <= noted.size(); ++i) {
    if (std::ranges::equal(run, std::span(noted).subspan(i, 4))) return true;
  }
  return false;
}

}  // namespace

bool re_asks(const std::vector<std::string>& earlier, std::string_view draft) {
  std::vector<std::vector<std::string>> questions;
  for (const std::string& sentence : sentences(draft)) {
    if (is_question(sentence)) questions.push_back(words(sentence));
  }
  const std::vector<Run> runs = telling_runs(questions);
  if (runs.empty()) return false;

  // Only statements are noted: a question asked before is not something the person settled.
  for (const std::string& reply : earlier) {
    for (const std::string& sentence : sentences(reply)) {
      if (is_question(sentence)) continue;
      const std::vector<std::string> noted = words(sentence);
      if (std::ranges::any_of(runs, [&](Run run) { return holds_run(noted, run); })) return true;
    }
  }
  return false;
}

}  // namespace voice
