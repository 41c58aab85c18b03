// Checks of the four request bodies; a failure is the text the 400 answer carries.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "service/engine/engine.hpp"

namespace service::body {

using Checked = std::expected<void, std::string>;

struct Feedback {
  std::string app_version;
  std::string kind;
  std::string mac_id;
  std::optional<std::string> picture;  // PNG bytes, decoded
  std::string source;
  std::string text;
};

struct Report {
  std::string app_version;
  std::string build_id;
  std::string chip;
  std::optional<std::string> code;
  std::string event_type;
  std::optional<std::uint16_t> http_status;
  std::optional<std::uint64_t> latency_ms;
  std::string mac_id;
  std::string machine;
  std::string macos_version;
  std::optional<std::string> picture;  // PNG bytes, decoded
  bool preview = true;
  std::string timestamp;
};

// Caps on each text member, in characters, fitting what the app sends: its note limit, its
// machine description's limits, and room for any prompt it builds. It caps an answer at 4000
// characters, so even a thousand answers, with Orrin's replies, stay below the prompt's cap.
inline constexpr std::size_t NOTE_LIMIT = 4000;
inline constexpr std::size_t PROMPT_LIMIT = 8'000'000;
// The refusal of a longer prompt, answered with 413 as a body too large is.
inline constexpr std::string_view PROMPT_TOO_LONG = "content is longer than 8000000 characters";
inline constexpr std::size_t NAME_LIMIT = 40;  // appVersion, source, chip
inline constexpr std::size_t BUILD_ID_LIMIT = 80;
inline constexpr std::size_t MACHINE_LIMIT = 80;
inline constexpr std::size_t MACOS_VERSION_LIMIT = 20;
// A window picture as Base64: a large window at twice its size, with room to spare.
inline constexpr std::size_t PICTURE_LIMIT = 24 * 1024 * 1024;
inline constexpr std::uint64_t LATENCY_LIMIT = 600000;

// The body text as one JSON object.
std::expected<nlohmann::json, std::string> parse(std::string_view text);

std::expected<engine::Request, std::string> interviewer_request(const nlohmann::json& body);
std::expected<Feedback, std::string> feedback(const nlohmann::json& body);
std::expected<Report, std::string> report(const nlohmann::json& body);

bool is_id(std::string_view text);
bool is_timestamp(std::string_view text);

}  // namespace service::body
