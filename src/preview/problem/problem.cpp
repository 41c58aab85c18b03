#include "preview/problem/problem.hpp"

#include "json_text/json_text.hpp"
#include "secret/secret.hpp"
#include "text/text.hpp"

namespace preview {

std::string_view kind_name(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::unexpected:
      return "unexpected";
    case ProblemKind::tool_said:
      return "toolSaid";
    case ProblemKind::too_slow:
      return "tooSlow";
    case ProblemKind::full:
      return "full";
    case ProblemKind::settings:
      return "settings";
    case ProblemKind::export_:
      return "export";
  }
  return "unexpected";
}

Problem::Problem(ProblemKind kind, std::string_view message, std::string_view details)
    : kind_(kind),
      message_(secret::redact(text::valid_utf8(message))),
      details_(secret::redact(text::valid_utf8(details))) {}

Problem Problem::unexpected(std::string_view details) {
  return Problem(ProblemKind::unexpected, GENERAL_MESSAGE, details);
}

nlohmann::ordered_json Problem::to_json() const {
  nlohmann::ordered_json out;
  out["kind"] = kind_name(kind_);
  out["message"] = message_;
  out["details"] = details_;
  return out;
}

std::string Problem::to_text() const {
  try {
    return to_json().dump();
  } catch (const nlohmann::json::exception& e) {
    return json_text::compact(nlohmann::json(e.what()));
  }
}

}  // namespace preview
