// What the scripted interviewer asked, per session: each reply it wrote and the move it made.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace service::scripted {

enum class Move {
  ask_topic,
  anything_else,
  invite_more,
  read_back,
  which_part,
  ask_change,
  complete
};

struct Step {
  Move move = Move::ask_topic;
  std::string topic;  // ask_topic and ask_change
  bool operator==(const Step&) const = default;
};

// One reply as it was written: the move and the choices of wording, so it can be written again.
struct Said {
  Step step;
  std::string reacted_to;             // the topic whose answer the reply took in, or empty
  bool fresh = false;                 // other opening words than the first draft's
  bool statement = false;             // asks without a question mark
  bool again = false;                 // a read-back after a change
  bool helped = false;                // asks its topic again with examples, after a vague answer
  std::optional<std::string> ending;  // a question the reply had to end with
};

class Memory {
 public:
  // Bounded, so a long-running service does not grow without end: the least recently used
  // session goes first, and a session keeps its latest replies.
  explicit Memory(std::size_t sessions = 4096, std::size_t replies = 256)
      : session_limit_(sessions), reply_limit_(replies) {}

  void remember(const std::string& session, const std::string& reply, const Said& said);
  std::optional<Said> recall(const std::string& session, const std::string& reply);
  std::size_t sessions() const;

 private:
  struct Session {
    // Keyed by a hash of the reply, so a long read-back costs no more to keep than a short one.
    std::unordered_map<std::size_t, std::pair<Said, std::uint64_t>> replies;
    std::uint64_t used = 0;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Session> sessions_;
  std::uint64_t clock_ = 0;
  std::size_t session_limit_;
  std::size_t reply_limit_;
};

}  // namespace service::scripted
