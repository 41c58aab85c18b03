// A request body of the local service, checked as each of its endpoints checks it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.hpp"
#include "service/body/body.hpp"
#include "text/text.hpp"

namespace {

// A refusal goes back in a 400's JSON: UTF-8, and short whatever the body held.
constexpr std::size_t REFUSAL_LIMIT = 200;

template <class Checked>
void check_refusal(const Checked& checked) {
  if (checked) return;
  const std::string& text = checked.error();
  fuzz::require(!text.empty(), "a refusal says why");
  fuzz::require(text::valid_utf8(text) == text, "a refusal is UTF-8");
  fuzz::require(text.size() <= REFUSAL_LIMIT, "a refusal stays short whatever was sent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto body = service::body::parse(text);
  check_refusal(body);
  if (!body) return 0;
  fuzz::require(body->is_object(), "a body is one JSON object");
  // The JSON reader takes a NUL byte for the end of the text, so what follows one would pass.
  fuzz::require(text.find('\0') == std::string_view::npos, "an accepted body holds no NUL byte");

  const auto request = service::body::interviewer_request(*body);
  check_refusal(request);
  if (request) fuzz::require(!text::blank(request->prompt), "an accepted prompt has words");

  const auto feedback = service::body::feedback(*body);
  check_refusal(feedback);
  if (feedback) {
    fuzz::require(!feedback->picture || feedback->picture->starts_with("\x89PNG\r\n\x1a\n"),
                  "an accepted picture is a PNG");
    fuzz::require(service::body::is_id(feedback->mac_id), "an accepted note has a mac ID");
  }

  const auto report = service::body::report(*body);
  check_refusal(report);
  if (report) {
    fuzz::require(report->preview, "an accepted report is a preview's");
    fuzz::require(service::body::is_timestamp(report->timestamp), "an accepted report has a time");
    fuzz::require(!report->latency_ms || *report->latency_ms <= service::body::LATENCY_LIMIT,
                  "an accepted latency is within its limit");
  }
  return 0;
}
