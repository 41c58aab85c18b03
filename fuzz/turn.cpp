// One turn answer from the service: its shape, its reply and the stage it settles on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.hpp"
#include "interview/interview.hpp"
#include "preview/server/server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string output = std::string(reinterpret_cast<const char*>(data), size) + "\n200";
  const auto reply = preview::server::read_reply(output);
  if (!reply) return 0;
  using interview::Stage;
  for (const Stage current : {Stage::interviewing, Stage::review, Stage::complete}) {
    const auto turn = interview::read_turn(current, reply->body);
    if (!turn) {
      fuzz::check_problem(turn.error());
      continue;
    }
    // The turn as the app writes it (into prompts and documents) is a turn it would accept.
    const auto written = interview::to_json(*turn);
    const auto back = interview::turn_from_json(written);
    fuzz::require(back && *back == *turn, "an accepted turn reads back from its own JSON");
    fuzz::require(interview::read_turn(current, written).has_value(),
                  "an accepted turn, written out, is accepted again");
    fuzz::require(interview::settle_stage(current, *turn) == turn->stage,
                  "a settled stage stays settled");
  }
  return 0;
}
