// Runs the orrin-preview-service binary on a free loopback port and reads its log.
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace service_test {

// An answer as the service gave it.
struct Answer {
  int http = 0;
  nlohmann::json body;
};

class ServiceProcess {
 public:
  // Starts the binary with `args` (--port 0 is added) and waits for its listening line.
  explicit ServiceProcess(std::vector<std::string> args,
                          std::map<std::string, std::string> extra_env = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // A body as it is, or a JSON value written compact.
  Answer send(std::string_view path, std::string_view body) const;
  Answer post(std::string_view path, const nlohmann::json& body) const {
    return send(path, body.dump());
  }

  // Sends the signal and waits; the exit status, or -1 when it ended by a signal.
  int stop(int signal_number);

  // Everything it wrote on standard error so far, and the request lines for a path.
  std::string log() const;
  std::vector<std::string> request_lines(std::string_view path) const;
  // Waits until the log holds this many request lines for the path.
  bool wait_for_lines(std::string_view path, std::size_t count) const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int err_fd_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::string log_;
  std::optional<int> status_;
};

// Runs the binary to its end with these arguments: exit status and all it wrote.
struct Run {
  int status = -1;
  std::string out;
  std::string err;
};
Run run_service(std::vector<std::string> args, std::map<std::string, std::string> extra_env = {});

// An interviewer request body.
nlohmann::json interviewer_body(std::string_view prompt, std::string_view session);

inline constexpr std::string_view MAC_ID = "0123456789abcdef0123456789abcdef";

}  // namespace service_test
