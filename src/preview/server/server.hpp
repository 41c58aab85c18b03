// The service client: one POST per call, made by running curl, and the record of the last call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "preview/problem/problem.hpp"
#include "runtime/task.hpp"

namespace preview::server {

inline constexpr std::string_view CURL = "/usr/bin/curl";

inline constexpr std::string_view BAD_BASE_DETAILS_MACOS =
    "the preview's server address must start with https:// (or be this Mac for testing): {}";
inline constexpr std::string_view BAD_BASE_DETAILS_LINUX =
    "the preview's server address must start with https:// (or be this computer for testing): {}";
inline constexpr std::string_view BAD_BASE_DETAILS =
    on_platform(BAD_BASE_DETAILS_MACOS, BAD_BASE_DETAILS_LINUX);
inline constexpr std::string_view TOO_SLOW_MESSAGE =
    "My server didn't answer within {} seconds, so I stopped waiting. Try again in a moment.";
inline constexpr std::string_view STARTING_DETAILS = "starting {}: {}";
inline constexpr std::string_view NO_INPUT_DETAILS = "curl's input couldn't be opened";
inline constexpr std::string_view SENDING_DETAILS = "sending the request to curl: {}";
inline constexpr std::string_view WAITING_DETAILS = "waiting for curl: {}";
inline constexpr std::string_view UNREACHABLE_DETAILS = "{}: {}";
inline constexpr std::string_view CURL_ENDED_DETAILS = "curl ended with {} for {}: {}";
inline constexpr std::string_view NO_STATUS_LINE_DETAILS = "curl's output had no status line: {}";
inline constexpr std::string_view STATUS_NOT_NUMBER_DETAILS =
    "curl's status line wasn't a number: {}";
inline constexpr std::string_view ANSWER_TOO_LONG_DETAILS =
    "reading the answer to {}: longer than {} MiB, so curl was stopped";
// No answer of the service comes near this; one that passes it is not read into memory.
inline constexpr std::size_t ANSWER_LIMIT_MIB = 16;
inline constexpr std::size_t ANSWER_LIMIT = ANSWER_LIMIT_MIB * 1024 * 1024;
inline constexpr std::string_view NOT_JSON_DETAILS =
    "the server answered {} with something that isn't JSON ({}): {}";

// What is kept about the most recent finished curl run.
struct LastCall {
  std::string path;
  std::uint64_t ms = 0;
  // Only when curl ended with 0 and its output was read.
  std::optional<std::uint16_t> status;
  bool operator==(const LastCall&) const = default;
};

// A successful call: the HTTP status (never judged here) and the JSON body.
struct Reply {
  std::uint16_t status = 0;
  nlohmann::json body;
};

// Makes sure the service is there before a call (the app's own local service); fails with the
// reason it is not, which becomes the details of the unreachable problem.
class Readiness {
 public:
  virtual ~Readiness() = default;
  virtual runtime::Task<std::expected<void, std::string>> ready() = 0;
};

class Server {
 public:
  // Trailing slashes go; the address must be https://, or plain http to this machine with a port.
  [[nodiscard]] static Result<Server> make(std::string_view base);
  // The same, running another program in place of curl.
  [[nodiscard]] static Result<Server> make(std::string_view base, std::string curl);

  Server(Server&&) noexcept = default;
  Server& operator=(Server&&) noexcept = default;

  const std::string& base() const { return base_; }
  // Plain http to this computer's loopback address.
  bool loopback() const { return loopback_; }
  // Asked before every call from now on. Set once, at start-up.
  void wait_for(std::shared_ptr<Readiness> readiness) { readiness_ = std::move(readiness); }
  // The message for a service that cannot be reached at this address.
  std::string_view unreachable_message() const;

  // POSTs body, compact, to base followed by path; curl gives up after limit.
  runtime::Task<Result<Reply>> call(std::string path, nlohmann::json body,
                                    std::chrono::seconds limit);

  // Replaces the last-call record. Called by call.
  void note(std::string_view path, std::optional<std::uint16_t> status,
            std::chrono::steady_clock::time_point started);

  std::optional<LastCall> last_call() const;

 private:
  Server(std::string base, std::string curl);

  struct Record {
    std::mutex mutex;  // held only to copy the slot in or out
    std::optional<LastCall> last;
  };

  std::string base_;
  bool loopback_ = false;
  std::string curl_;
  std::shared_ptr<Readiness> readiness_;
  std::unique_ptr<Record> record_;
};

// curl's arguments for one call, in order.
std::vector<std::string> curl_arguments(std::string_view url, std::chrono::seconds limit);

// Splits curl's output into the body and the status line that --write-out put after it.
[[nodiscard]] Result<Reply> read_reply(std::string_view output);

// The problem for a request that ran out of time.
Problem too_slow(std::chrono::seconds limit);

}  // namespace preview::server
