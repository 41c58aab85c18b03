#include <chrono>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "preview/plan_doc/documents.hpp"
#include "preview/report/timestamp.hpp"

namespace {

using preview::plan_doc::date_of;

std::chrono::system_clock::time_point at(std::int64_t milliseconds) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::milliseconds(milliseconds)));
}

TEST(Today, FixedInstantsInUtcNotTheLocalZone) {
  // Fourteen hours ahead of UTC: a local date would already be the next day.
  ::setenv("TZ", "Pacific/Kiritimati", 1);
  ::tzset();
  struct Case {
    std::int64_t ms;
    const char* expected;
  } cases[] = {
      {1'772'841'599'999, "2026-03-06"},
      {1'772'841'600'000, "2026-03-07"},
      {951'868'799'999, "2000-02-29"},
      {0, "1970-01-01"},
      {-1, "1970-01-01"},
      {-86'400'000LL * 400, "1970-01-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(date_of(at(c.ms)), c.expected) << c.ms;
  ::unsetenv("TZ");
  ::tzset();
}

TEST(Today, IsTheDateOfNow) {
  const auto now = preview::report::timestamp();
  const auto today = preview::plan_doc::today();
  ASSERT_EQ(today.size(), 10u);
  EXPECT_EQ(today, now.substr(0, 10));
}

}  // namespace
