/*
 * Writes a time since 1970 as fixed-width UTC text. format_timestamp clamps the input, splits it
 * into a day and a second of that day, and puts each field at a fixed offset in the caller's
 * buffer. timestamp_at supplies that buffer as a string.
 */
#include "preview/report/timestamp.hpp"

namespace preview::report {

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86'400;
// 9999-12-31T23:59:59: the last instant a four-digit year can hold.
constexpr std::int64_t LAST_SECOND = 253'402'300'799;

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

// Days since 1970-01-01 to a proleptic Gregorian date (the days-from-civil inverse).
constexpr Civil civil_from_days(std::int64_t days) noexcept {
  // Moves day zero to 1 March of year 0, so a leap day comes last in its year. Day 0 becomes
  // 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, hence 1970-01-01.
  days += 719'468;
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const auto doe = static_cast<unsigned>(days - era * 146'097);
  const unsigned yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

void digits(char* out, std::int64_t value, int count) noexcept {
  // Fills from the right with leading zeros: 7 with count 2 gives "07". Higher digits that don't
  // fit are dropped.
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

void format_timestamp(std::int64_t seconds, std::int64_t nanoseconds, char* out) noexcept {
  // A negative value would give negative remainders in digits, and so characters below '0'.
  if (seconds < 0 || nanoseconds < 0) seconds = nanoseconds = 0;
  if (seconds > LAST_SECOND) seconds = LAST_SECOND;
  const Civil date = civil_from_days(seconds / SECONDS_PER_DAY);
  const std::int64_t of_day = seconds % SECONDS_PER_DAY;
  digits(out, date.year, 4);
  out[4] = '-';
  digits(out + 5, date.month, 2);
  out[7] = '-';
  digits(out + 8, date.day, 2);
  out[10] = 'T';
  digits(out + 11, of_day / 3'600, 2);
  out[13] = ':';
  digits(out + 14, of_day / 60 % 60, 2);
  out[16] = ':';
  digits(out + 17, of_day % 60, 2);
  out[19] = '.';
  // Cuts rather than rounds: 999999999 nanoseconds gives 999, with no carry into the seconds.
  digits(out + 20, nanoseconds / 1'000'000 % 1'000, 3);
  out[23] = 'Z';
}

std::string timestamp_at(std::chrono::system_clock::time_point when) {
  const auto since = when.time_since_epoch();
  std::string out(TIMESTAMP_SIZE, '0');
  if (since.count() < 0) {
    format_timestamp(0, 0, out.data());
    return out;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  format_timestamp(seconds.count(), nanoseconds.count(), out.data());
  return out;
}

std::string timestamp() {
  return timestamp_at(std::chrono::system_clock::now());
}

}  // namespace preview::report
