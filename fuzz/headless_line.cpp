// One line of preview-headless's standard input, and the line it answers with.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.hpp"
#include "preview/headless/protocol.hpp"

namespace {

// An answer line is one compact JSON object that gives back the request's id.
void check_answer(const nlohmann::json& id, const preview::Outcome& outcome) {
  const std::string line = preview::headless::answer_line(id, outcome);
  fuzz::require(line.find('\n') == std::string::npos, "an answer is one line");
  const auto back = nlohmann::json::parse(line, nullptr, false);
  fuzz::require(back.is_object() && back.contains("id") && back["id"] == id,
                "an answer line reads back with the request's id");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto request = preview::headless::read_request(line);
  if (!request) {
    check_answer(request.error().id, preview::Rejected{request.error().text});
    return 0;
  }
  fuzz::require(request->args.is_object(), "a request's args are an object");
  // The JSON reader takes a NUL byte for the end of the text, so what follows one would be lost.
  fuzz::require(line.find('\0') == std::string_view::npos, "an accepted line holds no NUL byte");
  // The request written out again is the same request.
  const nlohmann::json again{{"id", request->id}, {"cmd", request->cmd}, {"args", request->args}};
  const auto back = preview::headless::read_request(again.dump());
  fuzz::require(
      back && back->id == request->id && back->cmd == request->cmd && back->args == request->args,
      "an accepted line reads back from its own JSON");
  // Texts from the native side, whatever bytes they hold, still make a readable answer.
  check_answer(request->id, preview::Rejected{std::string(line)});
  check_answer(request->id, preview::Problem::unexpected(line));
  check_answer(request->id, nlohmann::ordered_json{{"echo", request->cmd}});
  return 0;
}
