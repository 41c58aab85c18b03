// The headless front end's line protocol: JSON requests in, one JSON line per settled call out.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "preview/call/caller.hpp"

namespace preview::headless {

inline constexpr std::string_view NOT_JSON = "a line must be one JSON object";
inline constexpr std::string_view BAD_ID = "a line needs a number in id";

// {"id": N, "cmd": "name", "args": {...}}: the window's message with an id; cmd and args are read
// exactly as the window reads them.
struct Request {
  nlohmann::json id;
  std::string cmd;
  nlohmann::json args;
};

// A line that cannot be read: its rejection text, and the line's id when that much was readable.
struct Unreadable {
  nlohmann::json id;
  std::string text;
};

std::expected<Request, Unreadable> read_request(std::string_view line);

// The window's reply with the id first: {"id": N, "ok": RESULT}, {"id": N, "problem": {...}} or
// {"id": N, "rejected": "TEXT"}, compact, without a line break.
std::string answer_line(const nlohmann::json& id, const Outcome& outcome);

}  // namespace preview::headless
