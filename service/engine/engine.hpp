// The interviewer behind /v1/interview and /v1/plan: one prompt in, a turn or a plan out.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace service::engine {

// One checked interviewer request: who asks, and the prompt that is the whole of what they say.
struct Request {
  std::string mac_id;
  std::string session_id;
  std::string prompt;
};

// Why no payload came back; the front turns it into the answer envelope.
struct Failure {
  enum class Word { error, refused };
  Word word = Word::error;
  int http = 502;
  std::string message;
};

// The payload of a good answer (the `turn` or `plan` member), or why there is none.
using Outcome = std::expected<nlohmann::ordered_json, Failure>;

class Engine {
 public:
  virtual ~Engine() = default;
  virtual Outcome turn(const Request& request) = 0;
  virtual Outcome plan(const Request& request) = 0;
};

inline std::unexpected<Failure> failure(int http, std::string message) {
  return std::unexpected(Failure{Failure::Word::error, http, std::move(message)});
}

}  // namespace service::engine
