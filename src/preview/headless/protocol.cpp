#include "preview/headless/protocol.hpp"

#include <utility>

#include "preview/commands/envelope.hpp"

namespace preview::headless {

namespace {

// Texts from the native side may hold broken UTF-8; it is replaced rather than thrown over.
constexpr auto REPLACE = nlohmann::json::error_handler_t::replace;

}  // namespace

std::expected<Request, Unreadable> read_request(std::string_view line) {
  auto value = nlohmann::json::parse(line, nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    return std::unexpected(Unreadable{nullptr, std::string(NOT_JSON)});
  }
  auto id = value.find("id");
  if (id == value.end() || !id->is_number()) {
    return std::unexpected(Unreadable{nullptr, std::string(BAD_ID)});
  }
  auto message = commands::read_message_value(value);
  if (!message) return std::unexpected(Unreadable{*id, std::move(message).error()});
  return Request{*id, std::move(message->cmd), std::move(message->args)};
}

std::string answer_line(const nlohmann::json& id, const Outcome& outcome) {
  nlohmann::ordered_json line = {{"id", id}};
  nlohmann::ordered_json reply = commands::reply(outcome);
  for (auto& [key, value] : reply.items()) line[key] = std::move(value);
  return line.dump(-1, ' ', false, REPLACE);
}

}  // namespace preview::headless
