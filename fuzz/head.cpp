// A request's head as the service's accept loop reads it: what it passes on is framed one way
// only, so httplib behind it cannot read another body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.hpp"
#include "service/http/framing.hpp"

namespace {

using service::http::bare_line_break;
using service::http::Framing;
using service::http::read_head;

// Checks that a head accepted by read_head can be read in one way only. The input is first
// searched for bare line breaks whole and in two pieces, then cut after its first blank line and
// given to read_head. Only for an ok verdict are the header lines walked and compared with the
// reported length and expectation. Names are matched without regard to case, against a lowercase
// name.
bool same_name(std::string_view line, std::string_view name) {
  if (line.size() < name.size() + 1 || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if ((line[i] | 0x20) != name[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The loop looks at a head as it comes, a piece at a time; split anywhere, it finds what it
  // finds all at once.
  const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
  // The second call gets all the bytes and a start, so it can look back across the cut. For "\r\n"
  // the split is 13 % 3 = 1, between the two bytes, and the answers must still agree.
  fuzz::require(bare_line_break(bytes, 0) ==
                    (bare_line_break(bytes.substr(0, split), 0) || bare_line_break(bytes, split)),
                "a bare line break is found whatever the pieces");

  const auto end = bytes.find("\r\n\r\n");
  if (end == std::string_view::npos) return 0;
  const std::string head(bytes.substr(0, end + 4));
  const auto framing = read_head(head);
  if (framing.verdict != Framing::Verdict::ok) return 0;

  fuzz::require(!bare_line_break(head, 0), "a passed head breaks lines with CRLF only");
  bool length = false;
  // Starts after the request line and stops at the blank line: "GET / HTTP/1.1\r\n\r\n" has 18
  // bytes and at is 16, so no line is read.
  for (std::size_t at = head.find("\r\n") + 2; at + 2 < head.size();) {
    const auto next = head.find("\r\n", at);
    const std::string_view line(head.data() + at, next - at);
    fuzz::require(!line.empty() && line.front() != ' ' && line.front() != '\t',
                  "a passed line is not folded");
    const auto colon = line.find(':');
    fuzz::require(colon != std::string_view::npos && colon > 0 && line[colon - 1] != ' ',
                  "a passed line is name: value");
    fuzz::require(!same_name(line, "transfer-encoding"), "no passed head has Transfer-Encoding");
    length = length || same_name(line, "content-length");
    at = next + 2;
  }
  fuzz::require(!head.starts_with("POST ") || length, "a passed POST has a length");
  fuzz::require(length || framing.length == 0, "without a length the body is empty");

  if (framing.expect_size != 0) {
    // Testing expect_at >= 2 first keeps the subtraction from going below zero. The size includes
    // the line's own CRLF.
    fuzz::require(framing.expect_at >= 2 && head.compare(framing.expect_at - 2, 2, "\r\n") == 0 &&
                      head.compare(framing.expect_at + framing.expect_size - 2, 2, "\r\n") == 0,
                  "the expectation taken out is one whole line");
    fuzz::require(same_name(std::string_view(head).substr(framing.expect_at), "expect"),
                  "the line taken out is the expectation");
    std::string without = head;
    without.erase(framing.expect_at, framing.expect_size);
    // The shortened head must still pass with the same length, and with no second expectation left
    // in it.
    const auto again = read_head(without);
    fuzz::require(again.verdict == Framing::Verdict::ok && again.length == framing.length &&
                      again.expect_size == 0,
                  "taking the expectation out changes nothing else");
  }
  return 0;
}
