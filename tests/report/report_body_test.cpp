/*
 * Checks the JSON body of a report and the rules for the values that go into it. Report::body
 * leaves out optional members that are unset, drops an unusable code and caps the latency. The
 * tables for clean_code, report_time, the event names and base64 pin down the single steps. All of
 * it is plain computation on values, with no service or files involved.
 */
#include <gtest/gtest.h>

#include "build_config.hpp"
#include "preview/report/base64.hpp"
#include "preview/report/report.hpp"

namespace {

using preview::report::clean_code;
using preview::report::EventType;
using preview::report::Machine;
using preview::report::Report;

// Sets what a report must have and leaves code, status, latency and picture unset, for each test
// to add what it needs.
Report sample() {
  Report report;
  report.event = EventType::interview_http;
  report.mac_id = "0123456789abcdef0123456789abcdef";
  report.timestamp = "2026-03-07T10:11:12.345Z";
  report.machine = Machine{"14.5", "Apple M2", "Mac14,2, 16 GB"};
  return report;
}

TEST(ReportBody, FullBodyInMemberOrder) {
  auto report = sample();
  report.code = "E_TURN";
  report.http_status = 502;
  report.latency_ms = 1234;
  report.picture = std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'};
  const std::string expected =
      std::string(R"({"appVersion":"0.1.0","buildId":")") + build::build_id +
      R"(","chip":"Apple M2","code":"E_TURN","eventType":"interview-http","httpStatus":502,)"
      R"("latencyMs":1234,"macId":"0123456789abcdef0123456789abcdef","machine":"Mac14,2, 16 GB",)"
      R"("macosVersion":"14.5","picture":"iVBORw==","preview":true,)"
      R"("timestamp":"2026-03-07T10:11:12.345Z"})";
  EXPECT_EQ(report.body().dump(), expected);
}

TEST(ReportBody, OptionalMembersLeftOut) {
  const auto body = sample().body();
  for (const char* member : {"code", "httpStatus", "latencyMs", "picture"})
    EXPECT_FALSE(body.contains(member)) << member;
  // Nine members remain: appVersion, buildId, chip, eventType, macId, machine, macosVersion,
  // preview and timestamp.
  EXPECT_EQ(body.size(), 9u);
  EXPECT_EQ(body["preview"], true);
  EXPECT_EQ(body["appVersion"], "0.1.0");
}

// The cap is 600000 ms, ten minutes, and that value itself passes unchanged. The largest 64-bit
// value must come out as the cap too, not wrapped around.
TEST(ReportBody, LatencyIsCapped) {
  for (const auto& [given, sent] : {std::pair<std::uint64_t, std::uint64_t>{599'999, 599'999},
                                    {600'000, 600'000},
                                    {700'000, 600'000},
                                    {UINT64_MAX, 600'000}}) {
    auto report = sample();
    report.latency_ms = given;
    EXPECT_EQ(report.body()["latencyMs"], sent) << given;
  }
}

TEST(ReportBody, AnUnusableCodeIsNotSent) {
  auto report = sample();
  // A bad code costs the report only this member; making the body does not fail.
  report.code = "has space";
  EXPECT_FALSE(report.body().contains("code"));
}

// A code is trimmed first, no-break spaces included, and then has to be 1 to 40 characters long.
// Unlike the machine texts it is not repaired: one bad character or a 41st gives no code at all.
TEST(CleanCode, Table) {
  const std::string forty(40, 'a'), forty_one(41, 'a');
  struct Case {
    std::string code;
    std::optional<std::string> expected;
  } cases[] = {
      {"E_TURN-2.1", "E_TURN-2.1"}, {"  trimmed\n", "trimmed"},  {forty, forty},
      {forty_one, std::nullopt},    {"has space", std::nullopt}, {"", std::nullopt},
      {"   ", std::nullopt},        {"caf\u00e9", std::nullopt}, {"a/b", std::nullopt},
      {"\u00a0code\u00a0", "code"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_code(c.code), c.expected) << c.code;
}

// A given time is used when it has exactly 24 characters and ends in a capital Z; otherwise the
// current time stands in. So 23 or 25 characters, a small z, an empty text and none at all give
// now.
TEST(ReportTime, CrashTimeRules) {
  const std::string now = "2026-03-07T10:11:12.345Z";
  struct Case {
    std::optional<std::string> given;
    std::string expected;
  } cases[] = {
      {"2025-12-31T23:59:59.999Z", "2025-12-31T23:59:59.999Z"},
      {"not a time but 24 bytesZ", "not a time but 24 bytesZ"},  // no further check
      {"2025-12-31T23:59:59.99Z", now},                          // 23 characters
      {"2025-12-31T23:59:59.999z", now},                         // lower-case z
      {"2025-12-31T23:59:59.9999Z", now},
      {"", now},
      {std::nullopt, now},
  };
  for (const auto& c : cases)
    EXPECT_EQ(preview::report::report_time(c.given, now), c.expected) << c.given.value_or("null");
}

TEST(EventType, NamesAndMatchedPaths) {
  // The path names the service call an event is about. Events without one have no call whose
  // status or latency they could carry.
  struct Case {
    const char* name;
    EventType event;
    std::optional<std::string_view> path;
  } cases[] = {
      {"crash", EventType::crash, std::nullopt},
      {"interview-http", EventType::interview_http, "/v1/interview"},
      {"plan-http", EventType::plan_http, "/v1/plan"},
      {"ui-exception", EventType::ui_exception, std::nullopt},
      {"save-failed", EventType::save_failed, std::nullopt},
      {"feedback-failed", EventType::feedback_failed, "/v1/feedback"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preview::report::EVENTS.from(c.name), c.event);
    EXPECT_EQ(preview::report::EVENTS.name(c.event), c.name);
    EXPECT_EQ(preview::report::matched_path(c.event), c.path) << c.name;
  }
  // Names are matched with case, and an unknown one gives no event.
  EXPECT_EQ(preview::report::EVENTS.from("Crash"), std::nullopt);
}

TEST(Base64, StandardAlphabetWithPadding) {
  auto encode = [](std::string_view text) {
    return preview::report::base64(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("f"), "Zg==");
  EXPECT_EQ(encode("fo"), "Zm8=");
  EXPECT_EQ(encode("foo"), "Zm9v");
  // The bytes fb ff bf split into the six-bit values 62, 63, 62, 63, the two places where the
  // standard alphabet differs from the URL-safe one.
  EXPECT_EQ(encode("\xfb\xff\xbf"), "+/+/");
}

}  // namespace
