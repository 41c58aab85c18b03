/*
 * Digs one JSON object out of a model's reply: first the whole text is read as JSON, and only if
 * that gives no object are balanced brace spans tried one by one.
 */
#include "service/openai/extract.hpp"

#include <vector>

#include "json_text/json_text.hpp"

namespace service::openai {

std::optional<nlohmann::ordered_json> json_in(std::string_view text) {
  // Read as any outside JSON is, with the nesting limit.
  const auto read = [](std::string_view part) -> std::optional<nlohmann::ordered_json> {
    auto value = json_text::parse_ordered(part, json_text::DEPTH_LIMIT);
    if (!value || !value->is_object()) return std::nullopt;
    return std::move(*value);
  };
  if (auto whole = read(text)) return whole;
  // Each top-level {...}, braces inside JSON strings not counted.
  std::vector<nlohmann::ordered_json> found;
  int depth = 0;
  bool in_string = false, escaped = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Quotes count only inside a candidate, so a stray quotation mark in the prose can't hide the
    // braces after it.
    if (depth > 0 && in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (depth > 0 && c == '"') {
      in_string = true;
    } else if (c == '{') {
      if (depth++ == 0) start = i;
    } else if (c == '}' && depth > 0 && --depth == 0) {
      auto object =
          nlohmann::ordered_json::parse(text.substr(start, i + 1 - start), nullptr, false);
      // A span that isn't JSON is passed over: in `use {x}: {"a":1}` only the second is kept. A
      // second object ends the search at once.
      if (!object.is_discarded() && object.is_object()) found.push_back(std::move(object));
      if (found.size() > 1) return std::nullopt;
    }
  }
  if (found.size() != 1) return std::nullopt;
  return std::move(found.front());
}

}  // namespace service::openai
