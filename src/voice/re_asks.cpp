// Whether a draft's question repeats something an earlier reply already stated.
#include <algorithm>
#include <cstring>
#include <span>

#include "voice/forms.hpp"
#include "voice/voice.hpp"

namespace voice {

namespace {

bool is_stop_word(std::string_view word) {
  return std::ranges::find(STOP_WORDS, word) != STOP_WORDS.end();
}

// Each 4-word run of the draft's questions that carries at least two words of substance,
// written " a b c d " so that finding it in the noted text is finding those whole words.
std::vector<std::string> telling_runs(std::string_view draft) {
  std::string questions;
  forms::append(questions, draft, forms::Scope::questions);
  std::vector<std::string> runs;
  std::vector<std::string_view> q;
  for (std::size_t at = 0; at < questions.size();) {
    const char* end = questions.data() + questions.find('\n', at);
    q.clear();
    for (const char* p = questions.data() + at + 1; p < end - 1;) {
      const char* space = std::find(p, end - 1, ' ');
      q.emplace_back(p, space);
      p = space + 1;
    }
    at = static_cast<std::size_t>(end - questions.data()) + 1;

    for (std::size_t i = 0; i + 4 <= q.size(); ++i) {
      const auto run = std::span(q).subspan(i, 4);
      if (std::ranges::count_if(run, [](std::string_view w) { return !is_stop_word(w); }) < 2) {
        continue;
      }
      std::string pattern;
      for (std::string_view word : run) (pattern += ' ') += word;
      runs.push_back(pattern + ' ');
    }
  }
  return runs;
}

}  // namespace

bool re_asks(const std::vector<std::string>& earlier, std::string_view draft) {
  const std::vector<std::string> runs = telling_runs(draft);
  if (runs.empty()) return false;

  // Questions are not noted: asking something before does not mean the person settled it.
  std::string noted;
  for (const std::string& reply : earlier) forms::append(noted, reply, forms::Scope::statements);
  // glibc's memmem skips ahead on pairs of bytes, well ahead of a searcher on single ones here.
  return std::ranges::any_of(runs, [&](const std::string& run) {
    return memmem(noted.data(), noted.size(), run.data(), run.size()) != nullptr;
  });
}

}  // namespace voice
