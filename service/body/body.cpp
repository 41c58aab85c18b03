/*
 * Turns the text of a request body into a checked Request, Feedback or Report, or into one
 * sentence saying why it was refused. parse comes first: it bounds the nesting and rejects NUL
 * characters, and the three readers count on getting its JSON object. Each reader refuses unlisted
 * members, then takes its own through small helpers that differ in what they allow: any string, a
 * capped one, a filled one, an ID or a picture. TRY passes the first refusal straight back, so no
 * half-checked result leaves a reader.
 */
#include "service/body/body.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "json_text/json_text.hpp"
#include "service/body/base64.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"
#include "try/try.hpp"

namespace service::body {

namespace {

using Json = nlohmann::json;

// Of these texts only UNEXPECTED carries something from the body, cut by echoed; the other {} take
// member names and limits set in the code.
constexpr std::string_view NOT_JSON = "the body is not JSON";
constexpr std::string_view NOT_OBJECT = "the body must be a JSON object";
constexpr std::string_view HOLDS_NUL = "the body must not hold a NUL character";
constexpr std::string_view TOO_DEEP = "the body nests deeper than {} levels";
constexpr std::string_view MISSING = "missing member {}";
constexpr std::string_view UNEXPECTED = "unexpected member {}";
constexpr std::string_view NOT_STRING = "{} must be a string";
constexpr std::string_view EMPTY = "{} must not be empty";
constexpr std::string_view NOT_ID = "{} must be 32 lower-case hexadecimal characters";
constexpr std::string_view ONE_MESSAGE = "messages must be an array of exactly one message";
constexpr std::string_view MESSAGE_SHAPE =
    "the message must be an object with exactly content and role";
constexpr std::string_view USER_ROLE = "the message's role must be user";
constexpr std::string_view EMPTY_PROMPT = "the message's content must not be empty";
constexpr std::string_view KIND = "kind must be looks, confused or broke";
constexpr std::string_view NOT_BASE64 = "picture must be standard Base64 with padding";
constexpr std::string_view NOT_PNG = "picture must be a PNG image";
constexpr std::string_view TOO_LONG = "{} is longer than {} characters";
constexpr std::string_view PICTURE_TOO_LONG = "picture is longer than 24 MiB of Base64";
constexpr std::string_view EMPTY_NOTE = "a note needs some words or a picture";
constexpr std::string_view EVENT =
    "eventType must be crash, interview-http, plan-http, ui-exception, save-failed or "
    "feedback-failed";
constexpr std::string_view HTTP_STATUS = "httpStatus must be a whole number from 0 to 65535";
constexpr std::string_view LATENCY = "latencyMs must be a whole number from 0 to {}";
constexpr std::string_view PREVIEW = "preview must be true";
constexpr std::string_view TIMESTAMP = "timestamp must be UTC time as YYYY-MM-DDTHH:MM:SS.mmmZ";
constexpr std::string_view CODE =
    "code must be 1 to 40 ASCII letters, digits, dots, hyphens or underscores";

// KIND and EVENT spell these values out for the sender, so a value added here has to be added
// there too.
constexpr std::array<std::string_view, 3> KINDS = {"looks", "confused", "broke"};
constexpr std::array<std::string_view, 6> EVENTS = {
    "crash", "interview-http", "plan-http", "ui-exception", "save-failed", "feedback-failed"};

// None of the eight bytes is NUL, so the view built from the literal covers the whole signature.
constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";
// Names echoed back from a body are cut, so an answer stays short whatever was sent.
constexpr std::size_t ECHO_LIMIT = 40;

// Fills a single {}, and patterns without one leave the argument out. TOO_LONG has two, so
// capped_member calls text::fill itself.
std::unexpected<std::string> bad(std::string_view pattern, std::string_view argument = {}) {
  return std::unexpected(text::fill(pattern, {argument}));
}

// A character takes one to four bytes, so only a text between the two bounds is counted.
bool longer_than(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return false;
  // With a limit of 4000, a text of 4000 bytes has already passed and one of 16001 is refused
  // uncounted; 9000 bytes are counted, and pass if they are 3000 three-byte characters.
  return text.size() > limit * 4 || text::length(text) > limit;
}

std::string echoed(std::string_view name) {
  // The cut counts bytes and may split a character, so valid_utf8 has to run after it, not before.
  auto cut = text::valid_utf8(name.substr(0, ECHO_LIMIT));
  return name.size() > ECHO_LIMIT ? cut + "..." : cut;
}

// Only the listed members may appear.
Checked only(const Json& body, std::initializer_list<std::string_view> allowed) {
  // Looks for extra members only; a missing one is found later, by the helper that reads it.
  for (const auto& [key, value] : body.items()) {
    if (std::ranges::find(allowed, key) == allowed.end()) return bad(UNEXPECTED, echoed(key));
  }
  return {};
}

// The view points into the body's own string, so it is good only while the body lives unchanged;
// the callers copy it before returning.
std::expected<std::string_view, std::string> string_in(const Json& body, std::string_view key) {
  const auto found = body.find(key);
  if (found == body.end()) return bad(MISSING, key);
  if (!found->is_string()) return bad(NOT_STRING, key);
  return found->get_ref<const std::string&>();
}

std::expected<std::string, std::string> string_member(const Json& body, std::string_view key) {
  const auto value = TRY(string_in(body, key));
  return std::string(value);
}

// Measured in the body, so a text far over its cap is never copied.
std::expected<std::string, std::string> capped_member(const Json& body, std::string_view key,
                                                      std::size_t limit) {
  const auto value = TRY(string_in(body, key));
  if (longer_than(value, limit))
    return std::unexpected(text::fill(TOO_LONG, {key, std::to_string(limit)}));
  return std::string(value);
}

std::expected<std::string, std::string> filled_member(const Json& body, std::string_view key,
                                                      std::size_t limit) {
  auto value = capped_member(body, key, limit);
  // Only a length of zero counts as empty here: a single space passes, unlike the text::blank
  // checks on prompts and notes.
  if (value && value->empty()) return bad(EMPTY, key);
  return value;
}

std::expected<std::string, std::string> id_member(const Json& body, std::string_view key) {
  auto value = string_member(body, key);
  if (value && !is_id(*value)) return bad(NOT_ID, key);
  return value;
}

// An absent picture is a good result holding no value, while a null one is refused as not a
// string.
std::expected<std::optional<std::string>, std::string> picture_member(const Json& body) {
  const auto found = body.find("picture");
  if (found == body.end()) return std::optional<std::string>{};
  if (!found->is_string()) return bad(NOT_STRING, "picture");
  // Measured before decoding, so an oversized text costs no second buffer. Four characters give
  // three bytes: 24 MiB of Base64 is at most 18 MiB of picture.
  if (found->get_ref<const std::string&>().size() > PICTURE_LIMIT) return bad(PICTURE_TOO_LONG);
  auto bytes = base64_decode(found->get_ref<const std::string&>());
  if (!bytes) return bad(NOT_BASE64);
  // An empty string decodes to no bytes and is refused here, not as bad Base64. Only the signature
  // is compared; the rest of the image is not read.
  if (!bytes->starts_with(PNG_SIGNATURE)) return bad(NOT_PNG);
  return std::optional<std::string>(std::move(*bytes));
}

// Written raw or as \u0000, a NUL hides what follows it from SQLite's text functions. The walk
// is bounded: the reader refused anything deeper than its limit.
bool holds_nul(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (value.is_array()) return std::ranges::any_of(value, holds_nul);
  if (value.is_object()) {
    // Member names count as well as values, at every level.
    for (const auto& [key, member] : value.items())
      if (key.find('\0') != std::string::npos || holds_nul(member)) return true;
  }
  return false;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_code(std::string_view code) {
  // Bytes can stand for characters in this limit because the accepted ones are all ASCII. The 40
  // is repeated in the wording of CODE.
  if (code.empty() || code.size() > 40) return false;
  return std::ranges::all_of(code, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' ||
           c == '.' || c == '-';
  });
}

}  // namespace

bool is_id(std::string_view text) {
  return text.size() == 32 &&
         std::ranges::all_of(text, [](char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); });
}

bool is_timestamp(std::string_view text) {
  // In this shape a d stands for any digit and every other character for itself, so a lower-case t
  // or z is refused.
  constexpr std::string_view SHAPE = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (text.size() != SHAPE.size()) return false;
  for (std::size_t i = 0; i < SHAPE.size(); ++i) {
    if (SHAPE[i] == 'd' ? !is_digit(text[i]) : text[i] != SHAPE[i]) return false;
  }
  // Relies on the shape check above: each place read is known to hold a digit, so no sign or stray
  // character can reach the sum.
  const auto number = [&](std::size_t at, std::size_t n) {
    int value = 0;
    for (std::size_t i = at; i < at + n; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const int month = number(5, 2), day = number(8, 2);
  // The day is held to 31 whatever the month. Second 60 is allowed, as leap seconds are written
  // that way: 23:59:60.000 passes and 24:00:00.000 does not.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && number(11, 2) < 24 &&
         number(14, 2) < 60 && number(17, 2) < 61;
}

std::expected<Json, std::string> parse(std::string_view text) {
  // The one reader refuses what nlohmann's would let pass: a NUL byte and a byte-order mark; and
  // it stops at the depth limit rather than build a value nothing could safely walk.
  auto body = json_text::parse(text, json_text::DEPTH_LIMIT);
  // These two reader errors keep their own wording and must be tested before the catch-all
  // NOT_JSON below.
  if (!body && body.error() == json_text::NUL_INSIDE) return bad(HOLDS_NUL);
  if (!body && body.error() == json_text::too_deep(json_text::DEPTH_LIMIT))
    return bad(TOO_DEEP, std::to_string(json_text::DEPTH_LIMIT));
  if (!body) return bad(NOT_JSON);
  if (!body->is_object()) return bad(NOT_OBJECT);
  if (holds_nul(*body)) return bad(HOLDS_NUL);
  return std::move(*body);
}

std::expected<engine::Request, std::string> interviewer_request(const Json& body) {
  TRY(only(body, {"macId", "messages", "sessionId"}));
  engine::Request request;
  request.mac_id = TRY(id_member(body, "macId"));
  const auto messages = body.find("messages");
  if (messages == body.end()) return bad(MISSING, "messages");
  if (!messages->is_array() || messages->size() != 1) return bad(ONE_MESSAGE);
  const Json& message = messages->front();
  // Two members, with both names present, leaves no room for a third, so only is not needed here.
  if (!message.is_object() || message.size() != 2 || !message.contains("content") ||
      !message.contains("role"))
    return bad(MESSAGE_SHAPE);
  const auto role = TRY(string_member(message, "role"));
  if (role != "user") return bad(USER_ROLE);
  // A refusal here reads exactly like PROMPT_TOO_LONG, which marks the case answered with 413; the
  // member name, the pattern, the limit and that constant must change together.
  request.prompt = TRY(capped_member(message, "content", PROMPT_LIMIT));
  if (text::blank(request.prompt)) return bad(EMPTY_PROMPT);
  request.session_id = TRY(id_member(body, "sessionId"));
  return request;
}

std::expected<Feedback, std::string> feedback(const Json& body) {
  // Unlisted members are refused first, then members are read in alphabetical order, so a body
  // with several faults is always answered with the same one.
  TRY(only(body, {"appVersion", "kind", "macId", "picture", "source", "text"}));
  Feedback note;
  note.app_version = TRY(filled_member(body, "appVersion", NAME_LIMIT));
  note.kind = TRY(string_member(body, "kind"));
  if (std::ranges::find(KINDS, note.kind) == KINDS.end()) return bad(KIND);
  note.mac_id = TRY(id_member(body, "macId"));
  note.picture = TRY(picture_member(body));
  note.source = TRY(filled_member(body, "source", NAME_LIMIT));
  note.text = TRY(capped_member(body, "text", NOTE_LIMIT));
  // The text member must be there even when a picture says it all; it may then be empty or blank.
  if (text::blank(note.text) && !note.picture) return bad(EMPTY_NOTE);
  return note;
}

std::expected<Report, std::string> report(const Json& body) {
  TRY(only(body, {"appVersion", "buildId", "chip", "code", "eventType", "httpStatus", "latencyMs",
                  "macId", "machine", "macosVersion", "picture", "preview", "timestamp"}));
  Report report;
  report.app_version = TRY(filled_member(body, "appVersion", NAME_LIMIT));
  report.build_id = TRY(filled_member(body, "buildId", BUILD_ID_LIMIT));
  // chip, machine and macosVersion must be present but may be empty, so they use capped_member and
  // not filled_member.
  report.chip = TRY(capped_member(body, "chip", NAME_LIMIT));
  if (body.contains("code")) {
    auto code = TRY(string_member(body, "code"));
    if (!is_code(code)) return bad(CODE);
    report.code = std::move(code);
  }
  report.event_type = TRY(string_member(body, "eventType"));
  if (std::ranges::find(EVENTS, report.event_type) == EVENTS.end()) return bad(EVENT);
  if (const auto found = body.find("httpStatus"); found != body.end()) {
    // nlohmann keeps a parsed -1 as signed and 200.0 as a float, so both fail the first test. The
    // bound of 65535 is what makes the cast to 16 bits lossless.
    if (!found->is_number_unsigned() || found->get<std::uint64_t>() > 65535)
      return bad(HTTP_STATUS);
    report.http_status = static_cast<std::uint16_t>(found->get<std::uint64_t>());
  }
  if (const auto found = body.find("latencyMs"); found != body.end()) {
    if (!found->is_number_unsigned() || found->get<std::uint64_t>() > LATENCY_LIMIT)
      return bad(LATENCY, std::to_string(LATENCY_LIMIT));
    report.latency_ms = found->get<std::uint64_t>();
  }
  report.mac_id = TRY(id_member(body, "macId"));
  report.machine = TRY(capped_member(body, "machine", MACHINE_LIMIT));
  report.macos_version = TRY(capped_member(body, "macosVersion", MACOS_VERSION_LIMIT));
  report.picture = TRY(picture_member(body));
  const auto preview = body.find("preview");
  if (preview == body.end()) return bad(MISSING, "preview");
  // Only a literal true gets past, not 1 or "true", so the field's default of true already matches
  // and is never assigned.
  if (!preview->is_boolean() || !preview->get<bool>()) return bad(PREVIEW);
  report.timestamp = TRY(string_member(body, "timestamp"));
  if (!is_timestamp(report.timestamp)) return bad(TIMESTAMP);
  return report;
}

}  // namespace service::body
