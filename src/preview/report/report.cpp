/*
 * Assembles the JSON body of an error report and settles the values that go into it. An optional
 * value that is unset is left out of the body instead of being written as null. The helpers choose
 * the service path an event refers to, vet the error code and pick between a crash's own time and
 * the present.
 */
#include "preview/report/report.hpp"

#include <algorithm>

#include "build_config.hpp"
#include "preview/report/base64.hpp"
#include "preview/report/timestamp.hpp"
#include "text/text.hpp"

namespace preview::report {

namespace {

constexpr std::string_view INTERVIEW_PATH = "/v1/interview";
constexpr std::string_view PLAN_PATH = "/v1/plan";
constexpr std::string_view FEEDBACK_PATH = "/v1/feedback";

bool code_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

}  // namespace

std::optional<std::string_view> matched_path(EventType event) {
  switch (event) {
    case EventType::interview_http:
      return INTERVIEW_PATH;
    case EventType::plan_http:
      return PLAN_PATH;
    case EventType::feedback_failed:
      return FEEDBACK_PATH;
    // Crash, ui_exception and save_failed land here, as would a newly added event type.
    default:
      return std::nullopt;
  }
}

std::optional<std::string> clean_code(std::string_view code) {
  const auto trimmed = text::trim(code);
  if (trimmed.empty() || trimmed.size() > CODE_LIMIT) return std::nullopt;
  // One bad character rejects the whole code; nothing is stripped from its middle. " E42 " gives
  // "E42", but "E 42" gives none.
  if (!std::ranges::all_of(trimmed, code_character)) return std::nullopt;
  return std::string(trimmed);
}

std::string report_time(const std::optional<std::string>& crash_time, std::string now) {
  // A 23-byte crash time, for example, falls back to now.
  if (crash_time && crash_time->size() == TIMESTAMP_SIZE && crash_time->back() == 'Z')
    return *crash_time;
  return now;
}

nlohmann::json Report::body() const {
  // nlohmann::json keeps object members sorted by name, which is the order the service expects.
  nlohmann::json out = nlohmann::json::object();
  out["appVersion"] = build::version;
  out["buildId"] = build::build_id;
  out["chip"] = machine.chip;
  // A code that clean_code rejects is left out, and the report is still built.
  if (code)
    if (auto cleaned = clean_code(*code)) out["code"] = std::move(*cleaned);
  out["eventType"] = EVENTS.name(event);
  if (http_status) out["httpStatus"] = *http_status;
  // Longer waits are capped: 700000 is written as 600000.
  if (latency_ms) out["latencyMs"] = std::min(*latency_ms, LATENCY_LIMIT_MS);
  out["macId"] = mac_id;
  out["machine"] = machine.machine;
  out["macosVersion"] = machine.macos_version;
  if (picture) out["picture"] = base64(*picture);
  out["preview"] = true;
  out["timestamp"] = timestamp;
  return out;
}

}  // namespace preview::report
