#include <chrono>

#include <gtest/gtest.h>

#include "preview/report/timestamp.hpp"

namespace {

using namespace std::chrono;
using preview::report::timestamp;
using preview::report::timestamp_at;

system_clock::time_point at(std::int64_t milliseconds) {
  return system_clock::time_point(
      duration_cast<system_clock::duration>(std::chrono::milliseconds(milliseconds)));
}

TEST(Timestamp, FixedInstants) {
  struct Case {
    std::int64_t ms;
    const char* expected;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1, "1970-01-01T00:00:00.001Z"},
      {86'399'999, "1970-01-01T23:59:59.999Z"},
      {86'400'000, "1970-01-02T00:00:00.000Z"},
      {951'868'800'000, "2000-03-01T00:00:00.000Z"},
      {951'868'799'999, "2000-02-29T23:59:59.999Z"},  // a leap day in a year divisible by 400
      {1'709'251'199'999, "2024-02-29T23:59:59.999Z"},
      {1'772'841'599'500, "2026-03-06T23:59:59.500Z"},
      {4'102'444'800'000, "2100-01-01T00:00:00.000Z"},
      // Before 1970 the epoch itself is written.
      {-1, "1970-01-01T00:00:00.000Z"},
      {-86'400'000LL * 365 * 30, "1970-01-01T00:00:00.000Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(timestamp_at(at(c.ms)), c.expected) << c.ms;
}

TEST(Timestamp, SignalSafeFormatterMatches) {
  char out[preview::report::TIMESTAMP_SIZE];
  preview::report::format_timestamp(1'709'251'199, 999'999'999, out);
  EXPECT_EQ(std::string(out, sizeof out), "2024-02-29T23:59:59.999Z");
  preview::report::format_timestamp(-5, 0, out);
  EXPECT_EQ(std::string(out, sizeof out), "1970-01-01T00:00:00.000Z");
}

TEST(Timestamp, NowHasTheShape) {
  const auto now = timestamp();
  ASSERT_EQ(now.size(), 24u);
  EXPECT_EQ(now[4], '-');
  EXPECT_EQ(now[10], 'T');
  EXPECT_EQ(now[19], '.');
  EXPECT_EQ(now.back(), 'Z');
  EXPECT_GE(now, "2024-01-01T00:00:00.000Z");
}

}  // namespace
