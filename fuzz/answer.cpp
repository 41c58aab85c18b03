// A service answer's body: its status word and the payload for the call's key, or its problem.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.hpp"
#include "preview/server/interviewer.hpp"
#include "preview/server/server.hpp"

namespace {

void read_as(std::uint16_t status, const nlohmann::json& body, std::string_view key) {
  const auto payload = preview::server::read_answer(status, body, key);
  if (!payload) {
    fuzz::check_problem(payload.error());
    return;
  }
  fuzz::require(body.is_object() && body.value("status", "") == "ok",
                "only an ok answer gives its payload");
  fuzz::require(body.contains(key) && body.at(key) == *payload,
                "the payload is the member named by the key");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Through curl's output, as the app reads it, so the body is whatever read_reply lets pass.
  const std::string output = std::string(reinterpret_cast<const char*>(data), size) + "\n200";
  const auto reply = preview::server::read_reply(output);
  if (!reply) return 0;
  for (const std::uint16_t status : {200, 429, 500}) {
    read_as(status, reply->body, "turn");
    read_as(status, reply->body, "plan");
  }
  return 0;
}
