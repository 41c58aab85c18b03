// Reading a plan for words it should not have: runs copied from the answers, first person.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "voice/voice.hpp"

namespace service_test {

inline constexpr std::size_t COPIED_RUN = 10;

// Every run of COPIED_RUN words of the text that also stands in one of the answers.
inline std::vector<std::string> copied_runs(const std::string& text,
                                            const std::vector<std::string>& answers) {
  const auto runs = [](const std::string& of) {
    std::vector<std::string> out;
    const auto words = voice::words(of);
    for (std::size_t i = 0; i + COPIED_RUN <= words.size(); ++i) {
      std::string run;
      for (std::size_t j = i; j < i + COPIED_RUN; ++j) run += words[j] + " ";
      out.push_back(run);
    }
    return out;
  };
  std::set<std::string> theirs;
  for (const auto& answer : answers)
    for (auto& run : runs(answer)) theirs.insert(std::move(run));
  std::vector<std::string> out;
  for (auto& run : runs(text))
    if (theirs.contains(run)) out.push_back(std::move(run));
  return out;
}

// The first-person words of the text.
inline std::vector<std::string> first_person(const std::string& text) {
  static const std::set<std::string> FIRST = {"i",    "me",  "my",   "mine", "we",   "us",    "our",
                                              "ours", "i'm", "i've", "i'd",  "i'll", "myself"};
  std::vector<std::string> out;
  for (auto& word : voice::words(text))
    if (FIRST.contains(word)) out.push_back(std::move(word));
  return out;
}

}  // namespace service_test
