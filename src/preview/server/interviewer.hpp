// The interviewer's requests to the service, and how every answer of the service is judged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "preview/problem/problem.hpp"
#include "preview/server/server.hpp"

namespace preview::server {

inline constexpr std::string_view NO_PAYLOAD_DETAILS = "the server's answer had no {}: {}";
inline constexpr std::string_view SERVER_ERROR_DETAILS = "the server answered {}: {}";
// An error answer with HTTP 413: the request, the whole interview so far, is more than it takes.
inline constexpr std::uint16_t TOO_LARGE_STATUS = 413;
inline constexpr std::string_view TOO_LARGE_MESSAGE =
    "This interview has grown longer than my server takes in one go, so trying again won't help. "
    "Start a new interview to carry on.";
inline constexpr std::string_view NO_STATUS_DETAILS = "the server answered {} with: {}";

// One interviewer request's identity: the client, this computer's preview ID, the session ID.
class Interviewer {
 public:
  Interviewer(Server& server, std::string preview_id, std::string session_id)
      : server_(&server), preview_id_(std::move(preview_id)), session_id_(std::move(session_id)) {}

  Server& server() const { return *server_; }
  const std::string& preview_id() const { return preview_id_; }
  const std::string& session_id() const { return session_id_; }

  // {"macId":…,"messages":[{"content":prompt,"role":"user"}],"sessionId":…}
  nlohmann::json request(std::string_view prompt) const;

 private:
  Server* server_;
  std::string preview_id_;
  std::string session_id_;
};

// The payload member named key of an answer whose status is "ok", or the problem the answer
// stands for. The HTTP status only appears in details.
[[nodiscard]] Result<nlohmann::json> read_answer(std::uint16_t status, const nlohmann::json& answer,
                                                 std::string_view key);

}  // namespace preview::server
