// What the scripted interviewer says for each move: plain American English, one question a turn.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "interview/interview.hpp"
#include "service/scripted/memory.hpp"

namespace service::scripted {

struct Wording {
  const interview::Summary* summary = nullptr;
  std::optional<std::string> name;
  bool plain = false;      // nothing the person wrote (their name, their answers) in the reply
  std::string answered;    // what the person said for the topic the reply takes in
  std::size_t helped = 0;  // replies so far that asked a topic again with examples
};

std::string reply(const Said& said, const Wording& wording);
// How a topic is named inside a sentence: "who it's for".
std::string_view topic_phrase(std::string_view topic);
// The last sentence of a reply that asks a topic again with examples.
inline constexpr std::string_view HELP_END =
    "Tell me whichever comes closest, or say it's still open.";

}  // namespace service::scripted
