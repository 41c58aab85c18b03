// Error reports: what one holds about the event, the computer and the last service call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "names/names.hpp"
#include "preview/report/machine.hpp"

namespace preview::report {

enum class EventType {
  crash,
  interview_http,
  plan_http,
  ui_exception,
  save_failed,
  feedback_failed
};
inline constexpr auto EVENTS =
    names::of<EventType>({{EventType::crash, "crash"},
                          {EventType::interview_http, "interview-http"},
                          {EventType::plan_http, "plan-http"},
                          {EventType::ui_exception, "ui-exception"},
                          {EventType::save_failed, "save-failed"},
                          {EventType::feedback_failed, "feedback-failed"}});
// The service path whose last call a report of this type describes, if any.
std::optional<std::string_view> matched_path(EventType event);

inline constexpr std::uint64_t LATENCY_LIMIT_MS = 600'000;
inline constexpr std::size_t CODE_LIMIT = 40;

struct Report {
  EventType event = EventType::crash;
  std::string mac_id;
  std::string timestamp;
  Machine machine;
  std::optional<std::string> code;
  std::optional<std::uint16_t> http_status;
  std::optional<std::uint64_t> latency_ms;
  std::optional<std::vector<std::uint8_t>> picture;

  // The body for /v1/errors; members in ascending byte order of their names.
  nlohmann::json body() const;
};

// The trimmed code when it is 1 to 40 bytes of ASCII letters, digits, '_', '.' and '-'.
std::optional<std::string> clean_code(std::string_view code);

// The given crash time when it has the timestamp's shape (24 bytes ending in Z), else now.
std::string report_time(const std::optional<std::string>& crash_time, std::string now);

}  // namespace preview::report
