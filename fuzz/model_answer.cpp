// A model server's answer to the local service: a turn whose texts hold no run of the key, or a
// failure whose message is short, UTF-8 and holds no run of it either.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.hpp"
#include "interview/interview.hpp"
#include "json_text/json_text.hpp"
#include "service/openai/openai.hpp"
#include "text/text.hpp"

namespace {

constexpr std::string_view KEY = "orrinfuzzkey0123456789ABCDEFghij";
// The longest failure: a prefix, a quote cut at 300 bytes and its ellipsis.
constexpr std::size_t MESSAGE_LIMIT = 400;

bool holds_run_of_key(std::string_view text) {
  for (std::size_t at = 0; at + 12 <= KEY.size(); ++at)
    if (text.find(KEY.substr(at, 12)) != std::string_view::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the status: mostly 200, where the content is read.
  const int status = data[0] < 200 ? 200 : 300 + data[0];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const nlohmann::json schema(interview::turn_schema());
  const auto outcome = service::openai::read_completion(status, body, schema, KEY);
  if (!outcome) {
    const auto& failure = outcome.error();
    fuzz::require(failure.http == 502 || failure.http == 422, "a bad answer is a 502 or a 422");
    fuzz::require(!failure.message.empty(), "a failure says why");
    fuzz::require(text::valid_utf8(failure.message) == failure.message, "a failure is UTF-8");
    fuzz::require(failure.message.size() <= MESSAGE_LIMIT, "a failure stays short");
    fuzz::require(!holds_run_of_key(failure.message), "a failure hides the key");
    return 0;
  }
  fuzz::require(status == 200, "only a 200 gives a turn");
  fuzz::require(outcome->is_object(), "a turn is an object");
  fuzz::require(!holds_run_of_key(json_text::compact(*outcome)), "a turn hides the key");
  return 0;
}
