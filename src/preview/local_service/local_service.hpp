// The app's own local service: started when the built-in address is this computer's loopback one
// and nobody answers there, started again once by the next call that finds it gone, and stopped
// with the app.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "preview/server/server.hpp"
#include "runtime/child.hpp"
#include "runtime/task.hpp"

namespace preview::local_service {

inline constexpr std::string_view PROGRAM = "orrin-preview-service";
// Set to 0, the app starts no service of its own: for tests that bring theirs.
inline constexpr std::string_view START_VARIABLE = "ORRIN_PREVIEW_START_SERVICE";
// Tells the service the app's process ID: it ends when that process does, even in a crash.
inline constexpr std::string_view PARENT_VARIABLE = "ORRIN_PREVIEW_SERVICE_PARENT";
// How long a call waits for a service just started to accept connections.
inline constexpr std::chrono::seconds START_LIMIT{5};
// How long the service has to end after SIGTERM before it is killed.
inline constexpr std::chrono::seconds STOP_LIMIT{3};

inline constexpr std::string_view NOT_FOUND_DETAILS =
    "orrin-preview-service was not found beside the app or on PATH";
inline constexpr std::string_view STARTING_DETAILS = "starting {}: {}";
inline constexpr std::string_view EXITED_DETAILS =
    "orrin-preview-service exited with status {}: {}";
inline constexpr std::string_view KILLED_DETAILS = "orrin-preview-service ended with signal {}: {}";
inline constexpr std::string_view SILENT_DETAILS =
    "orrin-preview-service is running but nothing answered on port {} within {} seconds";

struct Address {
  std::string host;  // an IPv4 loopback address or ::1, as the service's --listen takes it
  std::uint16_t port = 0;
  bool operator==(const Address&) const = default;
};

// The loopback address of a service URL (http:// to 127.0.0.0/8, localhost or [::1], with a
// port), or none for any other.
std::optional<Address> loopback_address(std::string_view url);

// Whether something accepts a TCP connection there now.
bool answers(const Address& address);

// The program in the folder `beside` (the app's own), else in the first folder of `path` (a
// PATH value) that has it as an executable file.
std::optional<std::filesystem::path> find_program(const std::filesystem::path& beside,
                                                  std::string_view path);

// The folder of the running program, from /proc/self/exe.
std::filesystem::path own_folder();

class LocalService final : public server::Readiness {
 public:
  // program: none when it was not found. log: where its output goes (emptied now), or none.
  // limit: how long after its start it may take to answer.
  LocalService(Address address, std::optional<std::filesystem::path> program,
               std::optional<std::filesystem::path> log,
               std::chrono::milliseconds limit = START_LIMIT);
  ~LocalService() override;
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  // Starts it unless something answers already; does not wait for it to answer.
  void start();
  // Answers at once when something answers; otherwise starts it (at most once for this call)
  // and waits up to START_LIMIT after its start for it to answer, or says why it does not.
  runtime::Task<std::expected<void, std::string>> ready() override;
  // Stops the service this app started, if it runs: SIGTERM, STOP_LIMIT, then SIGKILL.
  void stop();

  // The process ID of the service this app started, while it runs.
  std::optional<int> pid();

 private:
  // With mutex_ held.
  std::expected<void, std::string> start_held();
  std::string ended_details(const runtime::ChildExit& exit) const;

  const Address address_;
  const std::optional<std::filesystem::path> program_;
  const std::optional<std::filesystem::path> log_;
  const std::chrono::milliseconds limit_;
  std::mutex mutex_;  // held only to look at or replace the process, never across a wait
  std::optional<runtime::Process> process_;
  std::chrono::steady_clock::time_point started_at_;
  std::uintmax_t log_from_ = 0;  // where the output of the latest start begins
};

// From a signal handler (async-signal-safe): stops the service this app started, as stop() does,
// SIGTERM then STOP_LIMIT then SIGKILL, without reaping it.
void stop_from_signal() noexcept;

// The app's local service for its service URL, not yet started; none when the URL is not a
// loopback address or `start_setting` (START_VARIABLE's value) is "0".
std::shared_ptr<LocalService> for_url(std::string_view url, const char* start_setting,
                                      std::optional<std::filesystem::path> log);

}  // namespace preview::local_service
