// curl's raw output for one call: the body, then the status line --write-out puts after it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.hpp"
#include "json_text/json_text.hpp"
#include "preview/server/server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view output(reinterpret_cast<const char*>(data), size);
  const auto reply = preview::server::read_reply(output);
  if (!reply) {
    fuzz::check_problem(reply.error());
    return 0;
  }
  // What was accepted, written out again the way the service would send it, reads the same.
  const std::string again = json_text::compact(reply->body) + "\n" + std::to_string(reply->status);
  const auto back = preview::server::read_reply(again);
  fuzz::require(back && back->status == reply->status && back->body == reply->body,
                "an accepted reply reads back from its own JSON");
  return 0;
}
