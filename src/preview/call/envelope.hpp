// The call envelope both front ends speak: a message {cmd, args} in, {ok | problem | rejected} out.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "preview/call/caller.hpp"

namespace preview::call {

inline constexpr std::string_view NOT_AN_OBJECT = "a command message must be an object";
inline constexpr std::string_view NO_COMMAND_NAME =
    "a command message needs the command's name as a string in cmd";
inline constexpr std::string_view NO_ARGUMENTS =
    "a command message needs the command's arguments as an object in args";

// One call as the page sends it.
struct Message {
  std::string cmd;
  nlohmann::json args;
};

// The command name and the arguments object of a message, or the rejection of its shape. Other
// members are left for the front end (the headless line's id).
std::expected<Message, std::string> read_message_value(const nlohmann::json& message);
// The same from JSON text: the window's message.
std::expected<Message, std::string> read_message(std::string_view json);

// {"ok":RESULT}, {"problem":{kind,message,details}} or {"rejected":"TEXT"}.
nlohmann::ordered_json reply(const Outcome& outcome);
// The reply written compact. Text from the native side may hold broken UTF-8; it is replaced
// rather than thrown over.
std::string reply_text(const Outcome& outcome);

}  // namespace preview::call
