/*
 * Turns raw machine texts into the short, plain strings a report carries. from_parts filters the
 * version itself, passes the brand and model through plain, and parses the memory size with
 * bytes_of. Each field has a fallback, so none of the three ends up empty.
 */
#include "preview/report/machine.hpp"

#include <charconv>
#include <cstdint>
#include <optional>

#include "text/text.hpp"

namespace preview::report {

namespace {

constexpr std::size_t VERSION_LIMIT = 11;
constexpr std::size_t CHIP_LIMIT = 40;
constexpr std::size_t MODEL_LIMIT = 40;
constexpr std::size_t MACHINE_LIMIT = 80;
constexpr int GIBIBYTE_SHIFT = 30;
constexpr std::string_view NO_VERSION = "0";
constexpr std::string_view UNKNOWN = "unknown";
constexpr std::string_view GB = " GB";
constexpr std::string_view MODEL_SEPARATOR = ", ";
constexpr std::string_view PLAIN_MARKS = " ,._()-";

bool ascii_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// An unsigned 64-bit decimal number, a leading '+' allowed.
std::optional<std::uint64_t> bytes_of(std::string_view text) {
  // from_chars takes no plus sign, so one is removed here; a second one, or a minus, still fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string plain(std::string_view text, std::size_t limit) {
  std::string kept;
  // Every byte of a non-ASCII character is dropped, so counting bytes counts characters here.
  for (const char c : text::trim(text)) {
    // The limit counts kept bytes, so dropped characters don't use it up.
    if (kept.size() == limit) break;
    if (ascii_alphanumeric(c) || PLAIN_MARKS.find(c) != std::string_view::npos) kept += c;
  }
  // Dropping characters or stopping at the limit can leave a space at the end, hence the second
  // trim.
  return std::string(text::trim(kept));
}

Machine Machine::from_parts(std::string_view version, std::string_view brand,
                            std::string_view model, std::string_view memory) {
  Machine out;
  for (const char c : text::trim(version)) {
    // Other characters are skipped, not treated as an end: "Ubuntu 24.04" gives "24.04".
    if (out.macos_version.size() == VERSION_LIMIT) break;
    if ((c >= '0' && c <= '9') || c == '.') out.macos_version += c;
  }
  if (out.macos_version.empty()) out.macos_version.append(NO_VERSION);

  out.chip = plain(brand, CHIP_LIMIT);
  if (out.chip.empty()) out.chip.append(UNKNOWN);

  const std::string model_text = plain(model, MODEL_LIMIT);
  std::string machine;
  if (const auto bytes = bytes_of(text::trim(memory))) {
    // "{}, {} GB" with a model, "{} GB" without.
    if (!model_text.empty()) {
      machine.append(model_text);
      machine.append(MODEL_SEPARATOR);
    }
    // The shift rounds down to whole units of 2^30 bytes: 16777216000 is 15.625 of them and gives
    // "15 GB".
    machine.append(std::to_string(*bytes >> GIBIBYTE_SHIFT));
    machine.append(GB);
  } else {
    machine = model_text.empty() ? std::string(UNKNOWN) : model_text;
  }
  // At most 40 + 2 + 11 + 3 = 56 bytes arrive here, so MACHINE_LIMIT cuts nothing while
  // MODEL_LIMIT stays 40.
  out.machine = plain(machine, MACHINE_LIMIT);
  return out;
}

}  // namespace preview::report
