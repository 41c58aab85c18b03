/*
 * Turns one line of JSON text into a request, and a settled outcome back into one line; the
 * message and the reply keep the shapes that the shared call envelope gives them.
 */
#include "preview/headless/protocol.hpp"

#include <utility>

#include "preview/call/envelope.hpp"

#include "json_text/json_text.hpp"

namespace preview::headless {

std::expected<Request, Unreadable> read_request(std::string_view line) {
  auto parsed = json_text::parse(line);
  if (!parsed || !parsed->is_object()) {
    return std::unexpected(Unreadable{nullptr, std::string(NOT_JSON)});
  }
  const nlohmann::json& value = *parsed;
  auto id = value.find("id");
  if (id == value.end() || !id->is_number()) {
    return std::unexpected(Unreadable{nullptr, std::string(BAD_ID)});
  }
  auto message = call::read_message_value(value);
  // The id is known by now, so this rejection carries it; the two above carry null.
  if (!message) return std::unexpected(Unreadable{*id, std::move(message).error()});
  return Request{*id, std::move(message->cmd), std::move(message->args)};
}

std::string answer_line(const nlohmann::json& id, const Outcome& outcome) {
  // ordered_json keeps insertion order, so the id put in here stays ahead of the reply's keys.
  nlohmann::ordered_json line = {{"id", id}};
  nlohmann::ordered_json reply = call::reply(outcome);
  for (auto& [key, value] : reply.items()) line[key] = std::move(value);
  return json_text::compact(line);
}

}  // namespace preview::headless
