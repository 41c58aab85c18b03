/*
 * Builds the request body for one prompt and sorts a parsed answer into a payload or a problem.
 * The answer's own "status" word decides which; the HTTP status fills in details and, for an
 * error, selects the too-large message.
 */
#include "preview/server/interviewer.hpp"

#include "json_text/json_text.hpp"
#include "text/fill.hpp"

namespace preview::server {

using text::fill;
namespace {

// The member as text, or empty when it is missing or not a string.
std::string text_member(const nlohmann::json& answer, std::string_view name) {
  auto at = answer.find(name);
  // A missing text becomes empty, so the problem is still reported, with that part blank.
  if (at == answer.end() || !at->is_string()) return "";
  return at->get<std::string>();
}

}  // namespace

nlohmann::json Interviewer::request(std::string_view prompt) const {
  nlohmann::json message = nlohmann::json::object();
  message["content"] = prompt;
  message["role"] = "user";
  nlohmann::json body = nlohmann::json::object();
  body["macId"] = preview_id_;
  // json::array makes the single message a one-element list, leaving no doubt how the braces are
  // read.
  body["messages"] = nlohmann::json::array({std::move(message)});
  body["sessionId"] = session_id_;
  return body;
}

Result<nlohmann::json> read_answer(std::uint16_t status, const nlohmann::json& answer,
                                   std::string_view key) {
  const std::string code = std::to_string(status);
  // Stays empty when the answer is no object or its status is no string; such an answer falls
  // through to the last return.
  std::string word;
  if (answer.is_object()) {
    auto at = answer.find("status");
    if (at != answer.end() && at->is_string()) word = at->get<std::string>();
  }

  if (word == "ok") {
    auto payload = answer.find(key);
    // Absence alone fails here: a member that is present but null is returned as the payload.
    if (payload == answer.end()) {
      return fail(Problem::unexpected(fill(NO_PAYLOAD_DETAILS, {key, json_text::compact(answer)})));
    }
    return *payload;
  }
  if (word == "full")
    return fail(Problem(ProblemKind::full, FULL_MESSAGE, text_member(answer, "reason")));
  if (word == "error") {
    const auto details = fill(SERVER_ERROR_DETAILS, {code, text_member(answer, "message")});
    // 413 counts just together with the word "error"; with an unknown word it ends as an ordinary
    // unexpected problem.
    if (status == TOO_LARGE_STATUS)
      return fail(Problem(ProblemKind::unexpected, TOO_LARGE_MESSAGE, details));
    return fail(Problem::unexpected(details));
  }
  if (word == "refused") {
    return fail(Problem(ProblemKind::tool_said, TOOL_SAID_MESSAGE, text_member(answer, "message")));
  }
  return fail(Problem::unexpected(fill(NO_STATUS_DETAILS, {code, json_text::compact(answer)})));
}

}  // namespace preview::server
