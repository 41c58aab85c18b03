// UTC times as the reports write them: YYYY-MM-DDTHH:MM:SS.mmmZ.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace preview::report {

inline constexpr std::size_t TIMESTAMP_SIZE = 24;

// Writes exactly TIMESTAMP_SIZE characters for a time since 1970, without allocating, so the
// crash hook can use it inside a signal handler. A time before 1970 is written as 1970 itself.
void format_timestamp(std::int64_t seconds, std::int64_t nanoseconds, char* out) noexcept;

// The given instant, and the system clock's now.
std::string timestamp_at(std::chrono::system_clock::time_point when);
std::string timestamp();

}  // namespace preview::report
