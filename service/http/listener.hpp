// httplib behind an accept loop that reads each whole request, under one deadline, before a worker.
#pragma once

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

#include "runtime/fd.hpp"

namespace service::http {

struct Limits {
  std::size_t threads = 8;   // requests handled at once
  std::size_t waiting = 64;  // connections held open while no worker has them
  std::chrono::milliseconds read_deadline{10'000};  // for a request's headers and body together
  std::chrono::milliseconds keep_alive{2'000};      // an idle connection is closed after this
  std::chrono::milliseconds write_timeout{5'000};   // for each write of an answer
  std::size_t head_limit = 64 * 1024;
  std::size_t body_limit = 32 * 1024 * 1024;
};

// Envelope bodies of the answers the loop gives on its own.
struct LoopTexts {
  std::string busy;          // 503: too many connections waiting
  std::string too_slow;      // 408: the request was not in by the deadline
  std::string head_too_big;  // 431
  std::string no_length;     // 411: a POST without Content-Length, or Transfer-Encoding
  std::string too_large;     // 413
  std::string unreadable;    // 400: a head line not `name: value` with CRLF, or a bad length
  std::string encoded;       // 415: a content coding other than identity
};

class Listener : public httplib::Server {
 public:
  // Told of each answer the loop gives itself: the request's path when it got that far, and
  // when the connection or its request began.
  using Refused =
      std::function<void(std::string_view path, std::chrono::steady_clock::time_point since)>;

  Listener(Limits limits, LoopTexts texts, Refused refused = {});
  ~Listener() override;

  // After bind_to_port or bind_to_any_port: serves until halt(), then waits for the workers.
  void serve();
  // From any thread.
  void halt();
  // From a handler: the connection is closed once this answer is written (the rest of the
  // request may be unread).
  static void close_after_answer();

 private:
  struct Waiting {
    runtime::Fd fd;
    std::string bytes;  // read so far
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point since;
    bool idle = false;        // kept alive between requests; `bytes` came with the last one
    std::size_t scanned = 0;  // bytes already searched for the end of the head
    std::size_t need = 0;     // the whole request's size once the head is read
  };
  struct Closing {
    runtime::Fd fd;
    std::chrono::steady_clock::time_point deadline;
  };

  enum class Intake { reading, whole, gone };

  // The loop's steps, in the order of each turn.
  void start(int listening);
  // Takes back kept-alive connections; the number of requests queued for the workers, or
  // nothing once halting.
  std::optional<std::size_t> take_back_returned();
  // Until something is readable or a deadline is due; false when poll itself fails.
  bool wait_for_events(int listening, std::vector<pollfd>& polled);
  void clear_wake();
  // Reads the connections poll found readable and refuses those past their deadline; the ones
  // whose whole request is in come back.
  std::vector<Waiting> read_connections(const std::vector<pollfd>& polled,
                                        std::chrono::steady_clock::time_point now);
  // Refused ones are read to their end (or their linger's), then closed.
  void linger(std::chrono::steady_clock::time_point now);
  // The number of requests queued for the workers after these.
  std::size_t hand_to_workers(std::vector<Waiting> whole);
  void accept_all(int listening, std::size_t queued, std::chrono::steady_clock::time_point now);
  void stop_serving();

  void work();
  // Reads what has come; gone when the connection was answered or dropped.
  Intake take_in(Waiting& connection, std::chrono::steady_clock::time_point now);
  void answer_and_close(Waiting&& connection, int status, const std::string& body);
  void wake();
  bool stopping();

  Limits limits_;
  LoopTexts texts_;
  Refused refused_;
  runtime::Fd wake_fd_;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::deque<Waiting> ready_;      // whole requests for a worker
  std::vector<Waiting> returned_;  // kept-alive connections back from the workers
  bool halting_ = false;

  // Touched only by the loop's thread.
  std::vector<Waiting> reading_;
  std::vector<Closing> closing_;
  std::vector<std::thread> workers_;
};

}  // namespace service::http
