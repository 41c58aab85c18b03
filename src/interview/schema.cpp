/*
 * Holds the JSON schema of a turn as text and hands it out as one parsed object shared by all
 * callers.
 */
#include "interview/interview.hpp"

namespace interview {

namespace {

// Agreed with the service; the stand-in service answers in it. Stricter than reading a turn.
constexpr std::string_view TURN_SCHEMA = R"({
  "type": "object",
  "additionalProperties": false,
  "required": ["reply", "summary", "suggestions", "stage", "asks"],
  "properties": {
    "reply": {"type": "string"},
    "summary": {
      "type": "object",
      "additionalProperties": false,
      "required": ["title", "idea", "audience", "why", "feel", "platform", "done"],
      "properties": {
        "title": {"type": "string"},
        "idea": {"type": "string"},
        "audience": {"type": "string"},
        "why": {"type": "string"},
        "feel": {"type": "string"},
        "platform": {"type": "string"},
        "done": {"type": "string"}
      }
    },
    "suggestions": {"type": "array", "items": {"type": "string"}},
    "stage": {"type": "string", "enum": ["interviewing", "review", "complete"]},
    "asks": {"type": "string", "enum": ["", "idea", "audience", "why", "feel", "platform", "done"]}
  }
})";

}  // namespace

// Parsed on the first call and kept until the program ends, so the reference stays valid;
// concurrent first callers wait for that single parse. The ordered type keeps the members as the
// text lists them, where plain nlohmann::json would sort them by key.
const nlohmann::ordered_json& turn_schema() {
  static const auto schema = nlohmann::ordered_json::parse(TURN_SCHEMA);
  return schema;
}

}  // namespace interview
