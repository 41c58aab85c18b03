// The scripted plan: an approach paragraph and four to seven next steps from the agreed summary.
#pragma once

#include <string>
#include <vector>

#include "interview/interview.hpp"

namespace service::scripted {

struct WrittenPlan {
  std::string approach;
  std::vector<std::string> next_steps;
};

WrittenPlan write_plan(const interview::Summary& summary);

}  // namespace service::scripted
