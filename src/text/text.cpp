#include "text/text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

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

std::string without_controls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) continue;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out += utf8[i];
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
