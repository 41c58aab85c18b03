// A command message from the page (or a headless line), and the reply envelope it unwraps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.hpp"
#include "preview/call/envelope.hpp"

namespace {

// A reply is JSON with exactly one of ok, problem or rejected, whatever bytes the text held.
void check_envelope(const preview::Outcome& outcome, std::string_view member) {
  const auto back = nlohmann::json::parse(preview::call::reply_text(outcome), nullptr, false);
  fuzz::require(back.is_object() && back.size() == 1 && back.contains(member),
                "a reply is one envelope the page can unwrap");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto call = preview::call::read_message(text);
  if (!call) {
    check_envelope(preview::Rejected{call.error()}, "rejected");
    return 0;
  }
  fuzz::require(call->args.is_object(), "a call's args are an object");
  const nlohmann::json again{{"cmd", call->cmd}, {"args", call->args}};
  const auto back = preview::call::read_message(again.dump());
  fuzz::require(back && back->cmd == call->cmd && back->args == call->args,
                "an accepted message reads back from its own JSON");
  check_envelope(preview::Rejected{std::string(text)}, "rejected");
  check_envelope(preview::Problem::unexpected(text), "problem");
  check_envelope(nlohmann::ordered_json{{"echo", call->cmd}}, "ok");
  return 0;
}
