// The scripted plan: an approach paragraph and five to nine next steps, in the engine's own
// words, fitted to where the app runs, what it takes in, its feel, its finish line and what is
// still open.
#pragma once

#include <string>
#include <vector>

#include "interview/interview.hpp"

namespace service::scripted {

inline constexpr std::size_t FEWEST_STEPS = 5;
inline constexpr std::size_t MOST_STEPS = 9;

struct WrittenPlan {
  std::string approach;
  std::vector<std::string> next_steps;
};

WrittenPlan write_plan(const interview::Summary& summary);

// The finish line as checks, one per criterion: "a person can save a recipe".
std::vector<std::string> checks_of(std::string_view done);

}  // namespace service::scripted
