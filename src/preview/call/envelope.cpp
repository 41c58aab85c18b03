/*
 * Reads a call message into a command name and its arguments, and wraps a call's outcome in a JSON
 * reply. Message text is parsed first and then takes the same checks as a ready JSON value, so
 * both routes reject a bad shape with the same texts.
 */
#include "preview/call/envelope.hpp"

#include <variant>

#include "json_text/json_text.hpp"

namespace preview::call {

namespace {

struct Member {
  nlohmann::ordered_json operator()(const nlohmann::ordered_json& result) const {
    // The inner pair starts with a string, so nlohmann builds an object with one member, not an
    // array.
    return {{"ok", result}};
  }
  nlohmann::ordered_json operator()(const Problem& problem) const {
    return {{"problem", problem.to_json()}};
  }
  nlohmann::ordered_json operator()(const Rejected& rejected) const {
    return {{"rejected", rejected.text}};
  }
};

}  // namespace

std::expected<Message, std::string> read_message_value(const nlohmann::json& message) {
  if (!message.is_object()) return std::unexpected(std::string(NOT_AN_OBJECT));
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    return std::unexpected(std::string(NO_COMMAND_NAME));
  }
  auto args = message.find("args");
  // Required even for a command that takes no arguments: {"cmd":"take_picture"} is rejected, and
  // adding "args":{} makes it pass.
  if (args == message.end() || !args->is_object()) {
    return std::unexpected(std::string(NO_ARGUMENTS));
  }
  return Message{cmd->get<std::string>(), *args};
}

std::expected<Message, std::string> read_message(std::string_view json) {
  auto message = json_text::parse(json);
  // The parser's own error is dropped, so broken text and a bare [1] get the same answer.
  if (!message) return std::unexpected(std::string(NOT_AN_OBJECT));
  return read_message_value(*message);
}

nlohmann::ordered_json reply(const Outcome& outcome) {
  return std::visit(Member{}, outcome);
}

std::string reply_text(const Outcome& outcome) {
  return json_text::compact(reply(outcome));
}

}  // namespace preview::call
