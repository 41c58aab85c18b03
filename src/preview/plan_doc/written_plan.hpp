// The plan the service writes, and the slot that keeps it for the interview it was written for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace preview::plan_doc {

struct WrittenPlan {
  std::string approach;
  std::vector<std::string> next_steps;
  bool operator==(const WrittenPlan&) const = default;
};

// AppState's plan field. Each new interview moves `interview` on, so a plan that arrives for an
// interview that has since been replaced is never kept for the new one.
struct StoredPlan {
  std::optional<WrittenPlan> plan;
  std::uint64_t interview = 0;

  // What start_new_interview does: the plan goes and later stores of older writes are refused.
  void clear() {
    plan.reset();
    ++interview;
  }
  // Keeps the plan only when no new interview started since `written_for` was read.
  bool keep(WrittenPlan written, std::uint64_t written_for) {
    if (written_for != interview) return false;
    plan = std::move(written);
    return true;
  }
};

}  // namespace preview::plan_doc
