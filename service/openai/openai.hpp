// The model-backed interviewer: an OpenAI-compatible chat-completions endpoint with a JSON Schema.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "service/engine/engine.hpp"

namespace service::openai {

struct Settings {
  std::string url;  // the API base, such as http://127.0.0.1:8080/v1
  std::string model;
  std::string key;  // may be empty for a local server; never logged or answered
  std::chrono::seconds timeout{100};
};

// The system messages: Orrin's persona and rules, for a turn and for the plan.
extern const std::string_view TURN_SYSTEM;
extern const std::string_view PLAN_SYSTEM;

// The plan's agreed shape, {approach, nextSteps}, as a JSON Schema document.
const nlohmann::json& plan_schema();

// What the model server's answer (its HTTP status and body) gives for a turn or a plan of this
// schema. The key is hidden wherever the outcome would hold it, in a payload's texts as in a
// failure's message.
engine::Outcome read_completion(int status, std::string_view body, const nlohmann::json& schema,
                                std::string_view key);

class OpenAi final : public engine::Engine {
 public:
  // Fails when the address cannot be used (and a key would travel over plain http off this
  // machine).
  static std::expected<std::unique_ptr<OpenAi>, std::string> make(Settings settings);

  engine::Outcome turn(const engine::Request& request) override;
  engine::Outcome plan(const engine::Request& request) override;

 private:
  OpenAi(Settings settings, std::string origin, std::string path)
      : settings_(std::move(settings)), origin_(std::move(origin)), path_(std::move(path)) {}
  engine::Outcome complete(const engine::Request& request, std::string_view system,
                           std::string_view name, const nlohmann::json& schema);

  Settings settings_;
  std::string origin_;  // scheme, host and port
  std::string path_;    // the chat-completions path on it
};

}  // namespace service::openai
