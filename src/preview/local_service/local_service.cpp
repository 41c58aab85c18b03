/*
 * Keeps a service program running as a child process for a URL on the loopback interface. for_url
 * checks the URL and looks for the program; start launches it without waiting, while ready
 * launches it if needed and looks again until the port answers, the child ends or the time limit
 * passes. mutex_ guards the process and its launch data, and start_held relies on its caller
 * holding it. running_pidfd repeats the child's pidfd outside that lock, so that stop_from_signal
 * can end the child from a signal handler.
 */
#include "preview/local_service/local_service.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "runtime/fd.hpp"
#include "runtime/timer.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"

namespace preview::local_service {
namespace {

using std::chrono::steady_clock;
using text::fill;

constexpr std::string_view HTTP = "http://";
constexpr std::string_view LOCALHOST = "localhost";
constexpr std::string_view IPV4_LOOPBACK = "127.0.0.1";
// The pidfd of the service running now, for a signal handler; -1 when none.
std::atomic<int> running_pidfd{-1};
// How often a call looks again while the service it started gets ready.
constexpr std::chrono::milliseconds LOOK_AGAIN{20};

// Reads a port from 1 to 65535, digits only. The limit of five digits keeps the value at 99999 or
// less, so the sum cannot overflow: "08080" gives 8080, while "65536", "0" and "+80" give none.
std::optional<std::uint16_t> port_of(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool ipv4_loopback(const std::string& host) {
  in_addr address{};
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// The first line the service wrote since `from`: its own account of why it ended.
std::string first_line(const std::optional<std::filesystem::path>& log, std::uintmax_t from) {
  if (!log) return "";
  std::ifstream in(*log, std::ios::binary);
  if (!in || !in.seekg(static_cast<std::streamoff>(from))) return "";
  std::string line;
  std::getline(in, line);
  return std::string(text::trim(text::valid_utf8(line)));
}

// The log's present length, or 0 when there is no log or its size can't be read.
std::uintmax_t size_of(const std::optional<std::filesystem::path>& log) {
  if (!log) return 0;
  std::error_code error;
  const auto size = std::filesystem::file_size(*log, error);
  return error ? 0 : size;
}

}  // namespace

std::optional<Address> loopback_address(std::string_view url) {
  if (!url.starts_with(HTTP)) return std::nullopt;
  url.remove_prefix(HTTP.size());
  url = url.substr(0, url.find('/'));
  std::string host;
  std::string_view port;
  if (url.starts_with('[')) {
    const auto close = url.find(']');
    // close + 1 is at most the length, so substr can't throw; for "[::1]" with no port it gives an
    // empty text, which is refused.
    if (close == std::string_view::npos || url.substr(close + 1, 1) != ":") return std::nullopt;
    host = std::string(url.substr(1, close - 1));
    port = url.substr(close + 2);
    if (host != "::1") return std::nullopt;
  } else {
    const auto colon = url.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = std::string(url.substr(0, colon));
    port = url.substr(colon + 1);
    // The service listens on IPv4 by default, and localhost reaches it there.
    if (host == LOCALHOST) host = IPV4_LOOPBACK;
    if (!ipv4_loopback(host)) return std::nullopt;
  }
  auto number = port_of(port);
  if (!number) return std::nullopt;
  return Address{std::move(host), *number};
}

// Whether something accepts a TCP connection at the address. Nothing is sent, and the connection
// is closed on return.
bool answers(const Address& address) {
  sockaddr_storage storage{};
  socklen_t size = 0;
  int family = AF_INET;
  // A colon is enough to tell the families apart: loopback_address gives either ::1 or a dotted
  // IPv4 address.
  if (address.host.find(':') != std::string::npos) {
    family = AF_INET6;
    auto* six = reinterpret_cast<sockaddr_in6*>(&storage);
    six->sin6_family = AF_INET6;
    six->sin6_port = htons(address.port);
    if (::inet_pton(AF_INET6, address.host.c_str(), &six->sin6_addr) != 1) return false;
    size = sizeof *six;
  } else {
    auto* four = reinterpret_cast<sockaddr_in*>(&storage);
    four->sin_family = AF_INET;
    four->sin_port = htons(address.port);
    if (::inet_pton(AF_INET, address.host.c_str(), &four->sin_addr) != 1) return false;
    size = sizeof *four;
  }
  const runtime::Fd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  // On the loopback interface a connection is accepted or refused at once.
  return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&storage), size) == 0;
}

// Looks in the folder beside first, then through the PATH entries from left to right; the first
// match wins.
std::optional<std::filesystem::path> find_program(const std::filesystem::path& beside,
                                                  std::string_view path) {
  auto runnable = [](const std::filesystem::path& candidate) {
    std::error_code error;
    // Folders usually pass the X_OK test too, so the check for a regular file is what rules them
    // out.
    return std::filesystem::is_regular_file(candidate, error) &&
           ::access(candidate.c_str(), X_OK) == 0;
  };
  if (!beside.empty() && runnable(beside / PROGRAM)) return beside / PROGRAM;
  while (!path.empty()) {
    const auto colon = path.find(':');
    const std::string_view folder = path.substr(0, colon);
    // The rest of the list is cut off before any continue, so the loop moves on each time. With
    // "/usr/bin::bin", /usr/bin is tried, then the empty entry and "bin" are skipped.
    path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
    // An empty entry or a relative one would name the working folder: not where programs live.
    if (folder.empty() || !folder.starts_with('/')) continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / PROGRAM;
    if (runnable(candidate)) return candidate;
  }
  return std::nullopt;
}

// The folder of the running program, or an empty path when the link can't be read; find_program
// skips an empty one.
std::filesystem::path own_folder() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

LocalService::LocalService(Address address, std::optional<std::filesystem::path> program,
                           std::optional<std::filesystem::path> log,
                           std::chrono::milliseconds limit)
    : address_(std::move(address)),
      program_(std::move(program)),
      log_([&] {
        // Emptied at each launch, so it holds this run's output alone; none where it can't be.
        if (!log) return log;
        std::error_code error;
        // The error is not looked at: if the folder is missing, the open below fails and the log
        // becomes none.
        std::filesystem::create_directories(log->parent_path(), error);
        const runtime::Fd fd(::open(log->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!fd) return std::optional<std::filesystem::path>();
        return log;
      }()),
      limit_(limit) {}

LocalService::~LocalService() {
  stop();
}

void LocalService::start() {
  std::lock_guard lock(mutex_);
  // A child still getting ready is left alone even though its port doesn't answer yet; a second
  // one would compete for the same port.
  if (process_ && !process_->ended()) return;
  // Something already listening is used as it is, and no child is started.
  if (answers(address_)) return;
  // A failure here is told by the first call that needs the service.
  (void)start_held();
}

// Launches the program, replacing any earlier process object; the caller must hold mutex_. Success
// means only that the process was spawned, not that it listens yet.
std::expected<void, std::string> LocalService::start_held() {
  // Cleared before the process object goes, so that a signal handler doesn't pick up the
  // descriptor of a child that is being let go.
  running_pidfd = -1;
  process_.reset();
  if (!program_) return std::unexpected(std::string(NOT_FOUND_DETAILS));
  std::vector<std::string> args = {"--port", std::to_string(address_.port)};
  if (address_.host != IPV4_LOOPBACK) {
    args.emplace_back("--listen");
    args.push_back(address_.host);
  }
  runtime::ProcessOptions options;
  options.env = {{std::string(PARENT_VARIABLE), std::to_string(::getpid())}};
  options.output = log_;
  // Measured before the spawn: the log is emptied only in the constructor, so after a second
  // launch ended_details must skip what the first one wrote.
  log_from_ = size_of(log_);
  auto spawned = runtime::Process::spawn(program_->string(), args, options);
  if (!spawned)
    return std::unexpected(fill(STARTING_DETAILS, {program_->string(), spawned.error().text}));
  process_ = std::move(*spawned);
  running_pidfd = process_->pidfd();
  started_at_ = steady_clock::now();
  return {};
}

// Tells how the child ended, by exit code if it has one and otherwise by signal number, together
// with the first line it logged since its launch.
std::string LocalService::ended_details(const runtime::ChildExit& exit) const {
  const std::string said = first_line(log_, log_from_);
  if (exit.code) return fill(EXITED_DETAILS, {std::to_string(*exit.code), said});
  return fill(KILLED_DETAILS, {std::to_string(exit.signal.value_or(0)), said});
}

runtime::Task<std::expected<void, std::string>> LocalService::ready() {
  // Tells a child that this call launched from one that was there before. An earlier child found
  // dead is replaced; if the replacement dies too, the call fails with its details instead of
  // launching it over and over.
  bool started_here = false;
  for (;;) {
    {
      // The lock covers one look and is released before the sleep below. Held across co_await, it
      // would block other callers, and the coroutine might resume on a thread that doesn't own it.
      std::lock_guard lock(mutex_);
      if (answers(address_)) co_return std::expected<void, std::string>();
      const std::optional<runtime::ChildExit> ended =
          process_ ? process_->ended() : std::optional<runtime::ChildExit>();
      if (!process_ || ended) {
        if (started_here && ended) {
          std::string details = ended_details(*ended);
          running_pidfd = -1;
          // With the dead child gone, a later call begins with a new launch.
          process_.reset();
          co_return std::unexpected(std::move(details));
        }
        // Gone since it last answered, or never started: once more, for this call.
        auto started = start_held();
        if (!started) co_return std::unexpected(std::move(started.error()));
        started_here = true;
      } else if (steady_clock::now() - started_at_ > limit_) {
        // The limit counts from the launch, not from this call, so a late caller may wait only
        // briefly. The seconds are rounded up for the text, 1500 ms being told as 2. The child is
        // left running, and a later call succeeds if it answers by then.
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit_).count();
        co_return std::unexpected(
            fill(SILENT_DETAILS, {std::to_string(address_.port), std::to_string(seconds)}));
      }
    }
    co_await runtime::sleep(LOOK_AGAIN);
  }
}

// Can be called more than once, as the destructor also calls it; without a child it does nothing
// more. A later start or ready may launch the program again.
void LocalService::stop() {
  std::lock_guard lock(mutex_);
  running_pidfd = -1;
  if (process_) process_->stop(STOP_LIMIT);
  process_.reset();
}

// Takes no lock, because the interrupted thread may be holding mutex_ and would then never release
// it.
void stop_from_signal() noexcept {
  // The exchange hands the descriptor to one caller only; a second signal gets -1 and returns.
  const int pidfd = running_pidfd.exchange(-1);
  if (pidfd < 0) return;
  ::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
  // A pidfd becomes readable when its process ends, so poll waits for the end without reaping the
  // child.
  pollfd ended{pidfd, POLLIN, 0};
  const int waited = ::poll(&ended, 1, static_cast<int>(STOP_LIMIT.count() * 1000));
  // Zero means the time ran out and a negative value that poll failed, perhaps by an interruption;
  // in both cases the child is killed outright.
  if (waited <= 0) ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

std::optional<int> LocalService::pid() {
  std::lock_guard lock(mutex_);
  // The process object outlives its child until the next launch or stop, so having one doesn't
  // prove that the child still runs.
  if (!process_ || process_->ended()) return std::nullopt;
  return process_->pid();
}

// Gives null when the setting is exactly "0" or the URL is not a loopback one with a port; an
// unset setting allows the service. A program that can't be found still gives an object, and ready
// reports the lack if nothing answers.
std::shared_ptr<LocalService> for_url(std::string_view url, const char* start_setting,
                                      std::optional<std::filesystem::path> log) {
  if (start_setting != nullptr && std::string_view(start_setting) == "0") return nullptr;
  auto address = loopback_address(url);
  if (!address) return nullptr;
  // getenv gives null when PATH is unset, which a string_view can't be made from; the empty text
  // leaves only the program's own folder to search.
  const char* path = std::getenv("PATH");
  return std::make_shared<LocalService>(
      std::move(*address), find_program(own_folder(), path ? path : ""), std::move(log));
}

}  // namespace preview::local_service
