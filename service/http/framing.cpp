#include "service/http/framing.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace service::http {

namespace {

constexpr std::string_view CRLF = "\r\n";

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::ranges::equal(a, b, [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

std::string_view trimmed(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

// RFC 9110's tchar: what a method or a field name is made of.
bool token_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}
bool token(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, token_char);
}

// A field value: visible characters, spaces and tabs, and bytes past ASCII; no other control.
bool value_text(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7f);
  });
}

// METHOD SP target SP HTTP/1.x, the target without spaces or control characters.
bool request_line(std::string_view line) {
  const auto first = line.find(' ');
  const auto second = line.rfind(' ');
  if (first == std::string_view::npos || first == second) return false;
  const auto target = line.substr(first + 1, second - first - 1);
  const auto version = line.substr(second + 1);
  return token(line.substr(0, first)) && !target.empty() &&
         std::ranges::all_of(target,
                             [](char c) {
                               const auto u = static_cast<unsigned char>(c);
                               return u > 0x20 && u != 0x7f;
                             }) &&
         (version == "HTTP/1.1" || version == "HTTP/1.0");
}

}  // namespace

bool bare_line_break(std::string_view bytes, std::size_t from) {
  for (auto at = bytes.find('\n', from); at != std::string_view::npos;
       at = bytes.find('\n', at + 1))
    if (at == 0 || bytes[at - 1] != '\r') return true;
  // A CR is a line break's first half only; one followed by anything else is a bare one.
  for (auto at = bytes.find('\r', from > 0 ? from - 1 : 0); at != std::string_view::npos;
       at = bytes.find('\r', at + 1))
    if (at + 1 < bytes.size() && bytes[at + 1] != '\n') return true;
  return false;
}

Framing read_head(std::string_view head) {
  Framing out;
  const auto unreadable = [&] {
    out.verdict = Framing::Verdict::unreadable;
    return out;
  };
  if (bare_line_break(head, 0)) return unreadable();
  const auto line_end = head.find(CRLF);
  if (!request_line(head.substr(0, line_end))) return unreadable();
  const bool post = head.starts_with("POST ");
  bool chunked = false, encoded = false;
  std::optional<std::uint64_t> length;
  // Each line up to the blank one that ends the head.
  for (auto start = line_end + CRLF.size(); start + CRLF.size() < head.size();) {
    const auto end = head.find(CRLF, start);
    const auto line = head.substr(start, end - start);
    const auto at = start;
    start = end + CRLF.size();
    const auto colon = line.find(':');
    // "Name : value" and folded lines are read one way here and another by some libraries.
    if (colon == std::string_view::npos || !token(line.substr(0, colon)) ||
        !value_text(line.substr(colon + 1)))
      return unreadable();
    const auto name = line.substr(0, colon);
    const auto value = trimmed(line.substr(colon + 1));
    if (same_name(name, "transfer-encoding")) {
      chunked = true;
    } else if (same_name(name, "content-encoding")) {
      // The app never compresses; an inflated body would pass every limit read before it.
      encoded = encoded || (!value.empty() && !same_name(value, "identity"));
    } else if (same_name(name, "expect") && same_name(value, "100-continue")) {
      if (out.expect_size != 0) return unreadable();
      out.expect_at = at;
      out.expect_size = line.size() + CRLF.size();
    } else if (same_name(name, "content-length")) {
      std::uint64_t read = 0;
      const auto [past, error] = std::from_chars(value.data(), value.data() + value.size(), read);
      // Two different lengths would leave httplib and this loop reading different bodies.
      if (value.empty() || error != std::errc() || past != value.data() + value.size() ||
          (length && *length != read))
        return unreadable();
      length = read;
    }
  }
  if (chunked || (post && !length)) {
    out.verdict = Framing::Verdict::no_length;
    return out;
  }
  if (encoded) {
    out.verdict = Framing::Verdict::encoded;
    return out;
  }
  out.length = length.value_or(0);
  return out;
}

}  // namespace service::http
