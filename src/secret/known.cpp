#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "secret/secret.hpp"

namespace secret {

namespace {

// One character of a reading of the text, and the bytes of the text it was read from.
struct Read {
  char c;
  std::size_t begin;
  std::size_t end;
};

// Never part of a secret that came from an environment variable or a command line.
constexpr char BREAK = '\0';

std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// The ASCII value of `digits` hexadecimal digits at `at`.
std::optional<char> hex_value(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    const auto digit = hex_digit(text[i]);
    if (!digit) return std::nullopt;
    value = value * 16 + *digit;
  }
  if (value == 0 || value >= 0x80) return std::nullopt;
  return static_cast<char>(value);
}

// %XX, \xXX and \uXXXX for an ASCII character: how a secret looks in a URL, a C string or JSON.
std::optional<std::pair<char, std::size_t>> escape_at(std::string_view text, std::size_t at) {
  if (text[at] == '%') {
    if (const auto c = hex_value(text, at + 1, 2)) return std::pair{*c, std::size_t{3}};
  } else if (text[at] == '\\' && at + 1 < text.size()) {
    if (text[at + 1] == 'x')
      if (const auto c = hex_value(text, at + 2, 2)) return std::pair{*c, std::size_t{4}};
    if (text[at + 1] == 'u')
      if (const auto c = hex_value(text, at + 2, 4)) return std::pair{*c, std::size_t{6}};
  }
  return std::nullopt;
}

class Finder {
 public:
  explicit Finder(std::string_view known)
      : known_(known), window_(std::min(known.size(), KNOWN_RUN + 1)) {
    for (std::size_t at = 0; at + window_ <= known_.size(); ++at)
      pieces_.insert(known_.substr(at, window_));
    for (const char c : known_) used_[static_cast<unsigned char>(c)] = true;
  }

  // White space, and punctuation the secret never uses, only space its characters out.
  bool spacer(char c) const {
    const auto u = static_cast<unsigned char>(c);
    const bool space = c == ' ' || (c >= '\t' && c <= '\r');
    const bool punctuation = u > 0x20 && u < 0x7f && !(c >= '0' && c <= '9') &&
                             !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z');
    return (space || punctuation) && !used_[u];
  }

  // Adds the text's stretches that spell a window of the secret in this reading.
  void find(const std::vector<Read>& reading,
            std::vector<std::pair<std::size_t, std::size_t>>& out) const {
    if (reading.size() < window_) return;
    std::string chars;
    chars.reserve(reading.size());
    for (const auto& r : reading) chars += r.c;
    const std::string_view all(chars);
    for (std::size_t at = 0; at + window_ <= all.size(); ++at) {
      if (pieces_.contains(all.substr(at, window_)))
        out.emplace_back(reading[at].begin, reading[at + window_ - 1].end);
    }
  }

 private:
  std::string_view known_;
  std::size_t window_;
  std::unordered_set<std::string_view> pieces_;
  std::array<bool, 256> used_{};
};

// The text as it reads with escapes decoded (or not) and spacers left out.
std::vector<Read> spelled(std::string_view text, const Finder& finder, bool decode) {
  std::vector<Read> out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char c = text[at];
    std::size_t size = 1;
    if (decode)
      if (const auto escape = escape_at(text, at)) std::tie(c, size) = *escape;
    if (!finder.spacer(c)) out.push_back({c, at, at + size});
    at += size;
  }
  return out;
}

// A reading's runs of hexadecimal digits decoded two by two, from either digit of each run.
std::vector<Read> from_hex(const std::vector<Read>& reading, std::size_t offset) {
  std::vector<Read> out;
  for (std::size_t at = 0; at < reading.size();) {
    std::size_t end = at;
    while (end < reading.size() && hex_digit(reading[end].c)) ++end;
    for (std::size_t i = at + offset; i + 1 < end; i += 2) {
      const auto c =
          static_cast<char>(*hex_digit(reading[i].c) * 16 + *hex_digit(reading[i + 1].c));
      out.push_back({c, reading[i].begin, reading[i + 1].end});
    }
    if (end < reading.size()) out.push_back({BREAK, reading[end].begin, reading[end].end});
    at = end + 1;
  }
  return out;
}

}  // namespace

std::string hide_known(std::string_view text, std::string_view known) {
  if (known.empty()) return std::string(text);
  const Finder finder(known);
  std::vector<std::pair<std::size_t, std::size_t>> found;
  const auto plain = spelled(text, finder, false);
  finder.find(plain, found);
  finder.find(spelled(text, finder, true), found);
  finder.find(from_hex(plain, 0), found);
  finder.find(from_hex(plain, 1), found);
  if (found.empty()) return std::string(text);

  std::ranges::sort(found);
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < found.size();) {
    auto [begin, end] = found[i];
    for (++i; i < found.size() && found[i].first <= end; ++i) end = std::max(end, found[i].second);
    out.append(text, copied, begin - copied);
    out += HIDDEN;
    copied = end;
  }
  out.append(text, copied);
  return out;
}

}  // namespace secret
