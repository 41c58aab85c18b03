/*
 * Checks a feedback note and builds its JSON body. The checks come first, so a refused note never
 * costs the encoding of its picture.
 */
#include "preview/feedback/feedback.hpp"

#include <string>

#include "preview/report/base64.hpp"
#include "text/text.hpp"

namespace preview::feedback {

namespace {

constexpr std::string_view TOO_LONG = "the note is longer than {} characters";
constexpr std::string_view EMPTY_NOTE = "a note needs some words or a picture";

std::string too_long() {
  std::string out(TOO_LONG);
  // Swaps the two characters {} for the limit, giving "longer than 4000 characters".
  out.replace(out.find("{}"), 2, std::to_string(NOTE_LIMIT));
  return out;
}

}  // namespace

Result<nlohmann::json> body(std::string_view mac_id, std::string_view source,
                            std::string_view version, Kind kind, std::string_view text,
                            const std::optional<std::vector<std::uint8_t>>& picture) {
  const auto note = text::trim(text);
  // Measured after trimming: 4000 characters pass and 4001 fail.
  if (text::length(note) > NOTE_LIMIT) return fail(Problem::unexpected(too_long()));
  // A picture alone is enough, and text is then sent as an empty string.
  if (!picture && note.empty()) return fail(Problem::unexpected(EMPTY_NOTE));

  // nlohmann::json keeps object members sorted by name, which is the order the service expects.
  nlohmann::json out = nlohmann::json::object();
  out["appVersion"] = version;
  out["kind"] = KINDS.name(kind);
  out["macId"] = mac_id;
  // Without a picture the member is left out, not sent as null.
  if (picture) out["picture"] = report::base64(*picture);
  out["source"] = source;
  out["text"] = note;
  return out;
}

}  // namespace preview::feedback
