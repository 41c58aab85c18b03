/*
 * Converts summaries and turns to JSON and back. Writing keeps the members in a fixed order;
 * reading checks each member's presence and type and stops at the first that fails, with its path
 * in the message. Both readers share read_summary, and the prefix passed down makes the path fit
 * where the summary was found.
 */
#include <string>

#include "interview/interview.hpp"
#include "json_text/json_text.hpp"
#include "text/fill.hpp"
#include "try/try.hpp"

namespace interview {

using Json = nlohmann::json;

// The ordered type keeps members as inserted, where plain nlohmann::json would sort them by key.
nlohmann::ordered_json to_json(const Summary& summary) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["title"] = summary.title;
  out["idea"] = summary.idea;
  out["audience"] = summary.audience;
  out["why"] = summary.why;
  out["feel"] = summary.feel;
  out["platform"] = summary.platform;
  out["done"] = summary.done;
  return out;
}

nlohmann::ordered_json to_json(const Turn& turn) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["reply"] = turn.reply;
  out["summary"] = to_json(turn.summary);
  out["suggestions"] = turn.suggestions;
  out["stage"] = stage_name(turn.stage);
  out["asks"] = turn.asks;
  return out;
}

namespace {

// The library's own type errors do not say which member they are about, so reading checks each
// member itself and says where it failed.
constexpr std::string_view MISSING_MEMBER = "missing member \"{}\"";
constexpr std::string_view WRONG_TYPE = "member \"{}\" must be {}, not {}";
constexpr std::string_view NOT_AN_OBJECT = "the {} must be an object, not {}";
constexpr std::string_view NOT_A_STAGE =
    "member \"{}\" must be \"interviewing\", \"review\" or \"complete\", not {}";

constexpr std::string_view A_STRING = "a string";
constexpr std::string_view AN_OBJECT = "an object";
constexpr std::string_view AN_ARRAY = "an array";

using Read = std::expected<void, std::string>;

// "summary" and "title" give "summary.title"; with an empty prefix the key stands alone.
std::string path_of(std::string_view prefix, std::string_view key) {
  return prefix.empty() ? std::string(key) : std::string(prefix) + "." + std::string(key);
}

std::unexpected<std::string> wrong_type(std::string_view path, std::string_view wanted,
                                        const Json& found) {
  return std::unexpected(text::fill(WRONG_TYPE, {path, wanted, found.type_name()}));
}

// The member `key`, or none when it may be missing and is.
std::expected<const Json*, std::string> member(const Json& object, std::string_view prefix,
                                               std::string_view key, bool required) {
  const auto found = object.find(key);
  // The pointer leads into the object passed in and is good only as long as that lives. A member
  // holding JSON null counts as present, so it fails the type check even where the member may be
  // left out.
  if (found != object.end()) return &*found;
  if (required) return std::unexpected(text::fill(MISSING_MEMBER, {path_of(prefix, key)}));
  return nullptr;
}

// A missing optional member leaves `into` untouched, so the caller's default stands.
Read read_string(const Json& object, std::string_view prefix, std::string_view key, bool required,
                 std::string& into) {
  const Json* value = TRY(member(object, prefix, key, required));
  if (value == nullptr) return {};
  if (!value->is_string()) return wrong_type(path_of(prefix, key), A_STRING, *value);
  into = value->get<std::string>();
  return {};
}

std::expected<Summary, std::string> read_summary(const Json& value, std::string_view prefix) {
  Summary summary;
  struct Field {
    std::string_view key;
    std::string Summary::*into;
    bool required;
  };
  // Only why may be left out; it then reads as empty.
  static constexpr Field FIELDS[] = {
      {"title", &Summary::title, true},       {"idea", &Summary::idea, true},
      {"audience", &Summary::audience, true}, {"why", &Summary::why, false},
      {"feel", &Summary::feel, true},         {"platform", &Summary::platform, true},
      {"done", &Summary::done, true},
  };
  // Each entry pairs a key with the field it fills, so a new summary field needs a row here and a
  // line in to_json.
  for (const auto& field : FIELDS) {
    TRY(read_string(value, prefix, field.key, field.required, summary.*field.into));
  }
  return summary;
}

}  // namespace

// The summary is the whole document here, so messages say "title"; inside a turn they say
// "summary.title".
std::expected<Summary, std::string> summary_from_json(const Json& value) {
  if (!value.is_object())
    return std::unexpected(text::fill(NOT_AN_OBJECT, {"summary", value.type_name()}));
  return read_summary(value, "");
}

// Members are checked in the order reply, summary, suggestions, stage, asks, and a turn with
// several faults reports the first. Members not named here are ignored. The stage is taken as
// written, with no check against the interview's current one.
std::expected<Turn, std::string> turn_from_json(const Json& value) {
  if (!value.is_object())
    return std::unexpected(text::fill(NOT_AN_OBJECT, {"turn", value.type_name()}));
  Turn turn;
  TRY(read_string(value, "", "reply", true, turn.reply));

  const Json* summary = TRY(member(value, "", "summary", true));
  if (!summary->is_object()) return wrong_type("summary", AN_OBJECT, *summary);
  turn.summary = TRY(read_summary(*summary, "summary"));

  const Json* suggestions = TRY(member(value, "", "suggestions", true));
  if (!suggestions->is_array()) return wrong_type("suggestions", AN_ARRAY, *suggestions);
  // The index goes into the path, so a number in second place is reported as "suggestions[1]". An
  // empty array is fine.
  for (std::size_t i = 0; i < suggestions->size(); ++i) {
    const auto& item = (*suggestions)[i];
    if (!item.is_string())
      return wrong_type("suggestions[" + std::to_string(i) + "]", A_STRING, item);
    turn.suggestions.push_back(item.get<std::string>());
  }

  std::string stage;
  TRY(read_string(value, "", "stage", true, stage));
  const auto known = stage_from_name(stage);
  // A string that names no stage is quoted back as JSON, which escapes any quotes or line breaks
  // in it.
  if (!known)
    return std::unexpected(
        text::fill(NOT_A_STAGE, {"stage", json_text::compact(nlohmann::json(stage))}));
  turn.stage = *known;

  // May be left out, and then stays empty.
  TRY(read_string(value, "", "asks", false, turn.asks));
  return turn;
}

}  // namespace interview
