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
  bool plain = false;  // nothing the person wrote (their name, their answers) in the reply
};

std::string reply(const Said& said, const Wording& wording);

}  // namespace service::scripted
