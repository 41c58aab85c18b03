// How the accept loop reads a request's head: the one reading httplib must then agree with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace service::http {

struct Framing {
  enum class Verdict {
    ok,
    unreadable,  // 400: a line that is not `name: value` ending in CRLF, or a bad length
    no_length,   // 411: a POST without Content-Length, or any Transfer-Encoding
    encoded,     // 415: a content coding other than identity
  };
  Verdict verdict = Verdict::ok;
  std::uint64_t length = 0;  // of the body
  // An `Expect: 100-continue` line, from its first byte through its CRLF. The loop answers it
  // itself, so httplib must not see it and answer again.
  std::size_t expect_at = 0;
  std::size_t expect_size = 0;
};

// `head` runs from the request line through the blank line that ends it (CRLF CRLF).
Framing read_head(std::string_view head);

// Whether a line break in these bytes (the start of a head) is anything but CRLF; `from` is how
// many of them were already looked at.
bool bare_line_break(std::string_view bytes, std::size_t from);

}  // namespace service::http
