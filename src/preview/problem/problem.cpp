/*
 * Builds the failure value, cleaning both texts once on construction, and writes it as JSON.
 */
#include "preview/problem/problem.hpp"

#include "json_text/json_text.hpp"
#include "secret/secret.hpp"
#include "text/text.hpp"

namespace preview {

// UTF-8 is repaired first, so redaction works on valid text.
Problem::Problem(ProblemKind kind, std::string_view message, std::string_view details)
    : kind_(kind),
      message_(secret::redact(text::valid_utf8(message))),
      details_(secret::redact(text::valid_utf8(details))) {}

Problem Problem::unexpected(std::string_view details) {
  return Problem(ProblemKind::unexpected, GENERAL_MESSAGE, details);
}

nlohmann::ordered_json Problem::to_json() const {
  nlohmann::ordered_json out;
  out["kind"] = PROBLEM_KINDS.name(kind_);
  out["message"] = message_;
  out["details"] = details_;
  return out;
}

std::string Problem::to_text() const {
  try {
    return to_json().dump();
  } catch (const nlohmann::json::exception& e) {
    // The error text goes out as a JSON string, so the caller gets JSON here too, though not an
    // object.
    return json_text::compact(nlohmann::json(e.what()));
  }
}

}  // namespace preview
