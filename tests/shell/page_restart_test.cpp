// The rule that decides whether a page that ended is started again (the window test drives
// it through real crashes and Try Again; this pins where the minute ends).
#include <gtest/gtest.h>

#include <vector>

#include "preview/shell/page_restart.hpp"

namespace {

using preview::shell::Restarts;
using namespace std::chrono_literals;

TEST(Restarts, TheThirdEndWithinAMinuteStopsAndEndsOlderThanThatNoLongerCount) {
  struct Case {
    const char* what;
    std::vector<std::chrono::milliseconds> ends;
    std::vector<bool> again;
  };
  const Case cases[] = {
      {"three quick ends", {0ms, 1s, 2s}, {true, true, false}},
      {"a fourth is refused too", {0ms, 1s, 2s, 3s}, {true, true, false, false}},
      {"the first has aged out", {0ms, 30s, 60001ms}, {true, true, true}},
      {"exactly a minute still counts", {0ms, 30s, 60s}, {true, true, false}},
      {"one end now and then", {0ms, 61s, 122s, 183s}, {true, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restarts restarts;
    const auto start = Restarts::Clock::time_point{} + 1h;
    for (std::size_t i = 0; i < c.ends.size(); ++i) {
      EXPECT_EQ(restarts.again(start + c.ends[i]), c.again[i]) << "end " << i;
    }
  }
}

}  // namespace
