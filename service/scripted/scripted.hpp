// The offline interviewer: a deterministic kickoff interview read from the app's own prompts.
#pragma once

#include "service/engine/engine.hpp"
#include "service/scripted/memory.hpp"

namespace service::scripted {

class Scripted final : public engine::Engine {
 public:
  engine::Outcome turn(const engine::Request& request) override;
  engine::Outcome plan(const engine::Request& request) override;

 private:
  Memory memory_;
};

}  // namespace service::scripted
