// The HTTP side: the four endpoints, the answer envelope, the failure switches and the log line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "service/engine/engine.hpp"
#include "service/http/listener.hpp"
#include "service/store/store.hpp"

namespace service::http {

inline constexpr std::size_t BODY_LIMIT = 32 * 1024 * 1024;

// Answers the app's failure paths can be tried with by hand.
struct Switches {
  std::optional<std::string> full;     // every request answered "full" with this reason
  std::optional<std::string> refuse;   // every request answered "refused" with this message
  std::chrono::milliseconds delay{0};  // wait this long before answering
};

struct Config {
  std::string address = "127.0.0.1";
  int port = 8787;  // 0: any free port
  Limits limits;
  Switches switches;
  int log_fd = 2;
};

// One answer: its HTTP status, its status word and the envelope.
struct Reply {
  int http = 200;
  std::string word;
  nlohmann::ordered_json body;
};

class Front {
 public:
  Front(Config config, engine::Engine& engine, store::Store& store);
  ~Front();

  // Binds the address; gives the port bound. Requests must name it in their Host header.
  std::expected<int, std::string> bind();
  // Serves until stop(); then waits for the requests under way.
  void run();
  // From any thread, a signal handler's thread included.
  void stop();

  // What a POST of `body` to `path` is answered, without the network.
  Reply answer(std::string_view path, std::string_view body);

 private:
  void log(std::string_view path, std::string_view word,
           std::chrono::steady_clock::time_point started);
  // False when the service stopped during the wait.
  bool pause(std::chrono::milliseconds delay);

  Config config_;
  engine::Engine& engine_;
  store::Store& store_;
  std::unique_ptr<Listener> server_;
  int port_ = 0;
  std::mutex log_mutex_;
  std::mutex pause_mutex_;
  std::condition_variable pause_wake_;
  bool stopping_ = false;
};

}  // namespace service::http
