/*
 * Collects four raw machine texts from the system's files. linux_parts loads each file whole
 * through contents; the product name is just trimmed, while the other three go through a parser
 * that uses each_line to find its first matching entry. Every failure ends as an empty text, so
 * the caller gets four texts whatever happened.
 */
#include "preview/report/linux_facts.hpp"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "preview/report/files.hpp"
#include "text/text.hpp"

namespace preview::report {

namespace {

constexpr std::string_view VERSION_KEY = "VERSION_ID=";
constexpr std::string_view MODEL_NAME_KEY = "model name";
constexpr std::string_view MEMORY_KEY = "MemTotal:";
constexpr std::string_view KIBIBYTES = "kB";
constexpr std::uint64_t BYTES_PER_KIBIBYTE = 1024;

std::string contents(const std::filesystem::path& file) {
  auto text = read_file(file);
  return text ? text::valid_utf8(*text) : std::string();
}

// Each line of a text, without its line break.
template <class Visit>
void each_line(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    // The visitor returns true to stop. Without a line break, end is npos and substr takes the
    // rest, so an unterminated last line is still visited.
    if (visit(text.substr(0, end))) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

std::string os_version(std::string_view text) {
  std::string out;
  each_line(text, [&](std::string_view line) {
    if (!line.starts_with(VERSION_KEY)) return false;
    auto value = text::trim(line.substr(VERSION_KEY.size()));
    // The size check keeps a lone quote from counting as both ends. "24.04" in quotes becomes
    // 24.04.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    out = value;
    return true;
  });
  return out;
}

std::string processor(std::string_view text) {
  std::string out;
  each_line(text, [&](std::string_view line) {
    const auto colon = line.find(':');
    // The name is trimmed because padding may stand before the colon. The first match wins, so
    // entries repeated for further processors are not read.
    if (colon == std::string_view::npos || text::trim(line.substr(0, colon)) != MODEL_NAME_KEY)
      return false;
    out = text::trim(line.substr(colon + 1));
    return true;
  });
  return out;
}

std::string memory_bytes(std::string_view text) {
  std::string out;
  each_line(text, [&](std::string_view line) {
    if (!line.starts_with(MEMORY_KEY)) return false;
    const auto pieces = text::split_spaces(line.substr(MEMORY_KEY.size()));
    std::uint64_t kib = 0;
    // Returning true with out still empty ends the search: a malformed entry gives the empty text.
    if (pieces.size() != 2 || pieces[1] != KIBIBYTES) return true;
    const auto [end, error] =
        std::from_chars(pieces[0].data(), pieces[0].data() + pieces[0].size(), kib);
    // from_chars stops at the first non-digit, so the end check is what rejects "12x".
    if (error != std::errc{} || end != pieces[0].data() + pieces[0].size()) return true;
    // Checked before multiplying, which would otherwise wrap. 16384000 kB gives "16777216000".
    if (kib > UINT64_MAX / BYTES_PER_KIBIBYTE) return true;
    out = std::to_string(kib * BYTES_PER_KIBIBYTE);
    return true;
  });
  return out;
}

}  // namespace

MachineParts linux_parts(const LinuxSources& sources) {
  return {
      os_version(contents(sources.os_release)),
      processor(contents(sources.cpuinfo)),
      std::string(text::trim(contents(sources.product))),
      memory_bytes(contents(sources.meminfo)),
  };
}

}  // namespace preview::report
