// Small interviews and turns the interview tests build on.
#pragma once

#include <string>
#include <vector>

#include "interview/interview.hpp"

namespace interview::fixtures {

inline Line orrin(std::string text) {
  return {Speaker::Orrin, std::move(text)};
}
inline Line person(std::string text) {
  return {Speaker::Person, std::move(text)};
}

// Every topic filled; the title is left empty on purpose, it plays no part in readiness.
inline Summary full_summary() {
  return {.title = "",
          .idea = "a tide log",
          .audience = "sailors",
          .why = "paper logs get wet",
          .feel = "calm",
          .platform = "phones",
          .done = "a week of logs kept"};
}

inline Turn turn_with(Summary summary, std::vector<std::string> suggestions = {},
                      std::string asks = "", Stage stage = Stage::interviewing) {
  return {.reply = "Noted.",
          .summary = std::move(summary),
          .suggestions = std::move(suggestions),
          .stage = stage,
          .asks = std::move(asks)};
}

inline std::vector<std::string> all_topics() {
  return {TOPICS.begin(), TOPICS.end()};
}

}  // namespace interview::fixtures
