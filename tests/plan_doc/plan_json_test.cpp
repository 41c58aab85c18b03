/*
 * Checks how a written plan is turned into JSON and read back, and how the stored plan is guarded
 * against a late arrival. Reading reports the first thing wrong by member name, and the slot takes
 * a plan only for the interview it was written for.
 */
#include <gtest/gtest.h>

#include "preview/plan_doc/plan_json.hpp"

namespace {

using preview::plan_doc::plan_from_json;
using preview::plan_doc::WrittenPlan;

TEST(WrittenPlanJson, WritesBothKeysInOrder) {
  const WrittenPlan plan{"Start small.", {"One", "Two"}};
  EXPECT_EQ(preview::plan_doc::to_json(plan).dump(),
            R"({"approach":"Start small.","nextSteps":["One","Two"]})");
}

TEST(WrittenPlanJson, Reading) {
  // Empty text, an empty list and unknown members are all accepted here, since reading checks the
  // shape alone; write_plan is where an empty plan is refused.
  struct Case {
    const char* json;
    std::optional<WrittenPlan> plan;
    const char* error;
  } cases[] = {
      {R"({"approach":"A","nextSteps":["1","2"]})", WrittenPlan{"A", {"1", "2"}}, ""},
      {R"({"nextSteps":[],"approach":"","extra":5})", WrittenPlan{"", {}}, ""},
      {R"({"nextSteps":["1"]})", std::nullopt, "missing member \"approach\""},
      {R"({"approach":"A"})", std::nullopt, "missing member \"nextSteps\""},
      {R"({"approach":3,"nextSteps":[]})", std::nullopt,
       "member \"approach\" must be a string, not number"},
      {R"({"approach":"A","nextSteps":"1. do"})", std::nullopt,
       "member \"nextSteps\" must be an array, not string"},
      {R"({"approach":"A","nextSteps":["1",null]})", std::nullopt,
       "member \"nextSteps[1]\" must be a string, not null"},
      {R"("a plan")", std::nullopt, "the plan must be an object, not string"},
      {"null", std::nullopt, "the plan must be an object, not null"},
  };
  for (const auto& c : cases) {
    const auto read = plan_from_json(nlohmann::json::parse(c.json));
    if (c.plan) {
      ASSERT_TRUE(read) << c.json << ": " << read.error();
      EXPECT_EQ(*read, *c.plan);
    } else {
      ASSERT_FALSE(read) << c.json;
      EXPECT_EQ(read.error(), c.error);
    }
  }
}

TEST(StoredPlan, APlanOfAReplacedInterviewIsNotKept) {
  preview::plan_doc::StoredPlan slot;
  // Taken before clear(), as a caller does before a slow request. The same value is stale
  // afterwards, so the first keep is refused, while the slot's current value is accepted.
  const auto written_for = slot.interview;
  slot.clear();  // a new interview started while the plan was being written
  EXPECT_FALSE(slot.keep(WrittenPlan{"old", {"x"}}, written_for));
  EXPECT_EQ(slot.plan, std::nullopt);
  EXPECT_TRUE(slot.keep(WrittenPlan{"new", {"y"}}, slot.interview));
  EXPECT_EQ(slot.plan->approach, "new");
}

}  // namespace
