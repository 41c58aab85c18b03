#include "text/text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace text {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// One code point from i; invalid sequences (ICU takes the maximal ill-formed subpart) come
// back as U+FFFD, so every byte belongs to exactly one step. ICU indexes with int32_t, so it
// only ever sees the few bytes one code point can take.
char32_t next(std::string_view s, std::size_t& i) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data() + i);
  const auto size = static_cast<int32_t>(std::min<std::size_t>(U8_MAX_LENGTH, s.size() - i));
  int32_t at = 0;
  UChar32 c;
  U8_NEXT_OR_FFFD(bytes, at, size, c);
  i += static_cast<std::size_t>(at);
  return static_cast<char32_t>(c);
}

// The code point that ends just before i, stepping i back over it.
char32_t previous(std::string_view s, std::size_t& i) {
  const std::size_t from = i - std::min<std::size_t>(U8_MAX_LENGTH, i);
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data() + from);
  auto at = static_cast<int32_t>(i - from);
  UChar32 c;
  U8_PREV_OR_FFFD(bytes, 0, at, c);
  i = from + static_cast<std::size_t>(at);
  return static_cast<char32_t>(c);
}

bool valid_scalar(char32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Whether the code point at i is white space, stepping i past it; invalid bytes are not.
bool space_at(std::string_view s, std::size_t& i) {
  const auto byte = static_cast<unsigned char>(s[i]);
  if (byte < 0x80) {
    ++i;
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
  }
  return is_space(next(s, i));
}

bool is_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data() + i);
    const auto size = static_cast<int32_t>(std::min<std::size_t>(U8_MAX_LENGTH, s.size() - i));
    int32_t at = 0;
    UChar32 c;
    U8_NEXT(bytes, at, size, c);
    if (c < 0) return false;
    i += static_cast<std::size_t>(at);
  }
  return true;
}

}  // namespace

bool is_space(char32_t c) {
  return valid_scalar(c) && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphanumeric(char32_t c) {
  if (!valid_scalar(c)) return false;
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(cp)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

std::u32string decode(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) out.push_back(next(utf8, i));
  return out;
}

std::string encode(char32_t c) {
  if (!valid_scalar(c)) c = REPLACEMENT;
  char buffer[U8_MAX_LENGTH];
  int32_t size = 0;
  U8_APPEND_UNSAFE(buffer, size, static_cast<UChar32>(c));
  return std::string(buffer, static_cast<std::size_t>(size));
}

std::string encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out += encode(c);
    }
  }
  return out;
}

std::string valid_utf8(std::string_view bytes) {
  if (is_valid(bytes)) return std::string(bytes);
  return encode(decode(bytes));
}

std::string_view trim_start(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t after = i;
    if (!space_at(utf8, after)) break;
    i = after;
  }
  return utf8.substr(i);
}

std::string_view trim_end(std::string_view utf8) {
  std::size_t end = utf8.size();
  while (end > 0) {
    std::size_t before = end;
    if (!is_space(previous(utf8, before))) break;
    end = before;
  }
  return utf8.substr(0, end);
}

std::string_view trim(std::string_view utf8) {
  return trim_end(trim_start(utf8));
}

std::vector<std::string_view> split_spaces(std::string_view utf8) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t at = i;
    if (space_at(utf8, i)) {
      if (at > start) pieces.push_back(utf8.substr(start, at - start));
      start = i;
    }
  }
  if (utf8.size() > start) pieces.push_back(utf8.substr(start));
  return pieces;
}

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;

// The C1 control at i (U+0080 to U+009F, C2 80 to C2 9F in UTF-8), if there is one.
std::optional<unsigned char> c1_at(std::string_view utf8, std::size_t i) {
  if (i + 1 >= utf8.size() || static_cast<unsigned char>(utf8[i]) != 0xC2) return std::nullopt;
  const auto next = static_cast<unsigned char>(utf8[i + 1]);
  if (next < 0x80 || next > 0x9F) return std::nullopt;
  return static_cast<unsigned char>(next - 0x40);  // as the byte after ESC in 7-bit form
}

// Past a control sequence's parameters and intermediates and its final byte (ECMA-48).
std::size_t past_csi(std::string_view utf8, std::size_t i) {
  while (i < utf8.size() && utf8[i] >= 0x30 && utf8[i] <= 0x3F) ++i;
  while (i < utf8.size() && utf8[i] >= 0x20 && utf8[i] <= 0x2F) ++i;
  if (i < utf8.size() && utf8[i] >= 0x40 && utf8[i] <= 0x7E) ++i;
  return i;
}

// Past a command string (OSC, DCS, SOS, PM, APC) and its end: BEL, ST (ESC \ or U+009C). One
// left open ends at the line break, which is kept.
std::size_t past_string(std::string_view utf8, std::size_t i) {
  while (i < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte == '\n') return i;
    if (byte == BEL) return i + 1;
    if (byte == ESC && i + 1 < utf8.size() && utf8[i + 1] == '\\') return i + 2;
    if (c1_at(utf8, i) == '\\') return i + 2;
    ++i;
  }
  return i;
}

// Past the rest of an escape sequence whose introducer (ESC, or the C1 byte, as 7-bit) is
// `kind`, starting at i.
std::size_t past_sequence(std::string_view utf8, std::size_t i, unsigned char kind) {
  switch (kind) {
    case '[':
      return past_csi(utf8, i);
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
      return past_string(utf8, i);
    default:
      return i;
  }
}

}  // namespace

std::string without_controls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte == ESC) {
      // A whole sequence goes: ESC, its intermediates and its final byte, or what it introduces.
      std::size_t at = i + 1;
      while (at < utf8.size() && utf8[at] >= 0x20 && utf8[at] <= 0x2F) ++at;
      if (at < utf8.size() && utf8[at] >= 0x30 && utf8[at] <= 0x7E) {
        const auto kind = static_cast<unsigned char>(utf8[at]);
        i = at == i + 1 ? past_sequence(utf8, at + 1, kind) : at + 1;
      } else {
        i = at;
      }
      continue;
    }
    if (const auto c1 = c1_at(utf8, i)) {
      i = past_sequence(utf8, i + 2, *c1);
      continue;
    }
    if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
      ++i;
      continue;
    }
    out += utf8[i];
    ++i;
  }
  return out;
}

bool blank(std::string_view utf8) {
  return trim_start(utf8).empty();
}

std::string lower(std::string_view utf8) {
  const std::string input = valid_utf8(utf8);
  std::string out;
  out.reserve(input.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: the same mapping whatever the machine's language (no Turkish dotless i).
  icu::CaseMap::utf8ToLower("", 0,
                            icu::StringPiece(input.data(), static_cast<int32_t>(input.size())),
                            sink, nullptr, status);
  // Fails only for input past 2 GiB; keep the text rather than lose it.
  if (U_FAILURE(status)) return input;
  return out;
}

std::size_t length(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < utf8.size(); ++count) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
    } else {
      next(utf8, i);
    }
  }
  return count;
}

}  // namespace text
