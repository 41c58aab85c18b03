#include "preview/report/crash.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "json_text/json_text.hpp"
#include "preview/report/files.hpp"
#include "preview/report/folder.hpp"
#include "preview/report/timestamp.hpp"

namespace preview::report {

namespace {

constexpr std::string_view TIMESTAMP_KEY = "timestamp";
// SIGTRAP too: GLib ends a process by a breakpoint on an error it cannot go on from.
constexpr std::array FATAL_SIGNALS = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
// A stack of its own for the installing thread, so a stack overflow can still be kept.
constexpr std::size_t HOOK_STACK_SIZE = 64 * 1024;

std::atomic<bool> installed{false};
std::terminate_handler previous_terminate = nullptr;
struct sigaction previous_actions[NSIG];
alignas(16) char hook_stack[HOOK_STACK_SIZE];

// Only async-signal-safe calls from here on: no allocation, no lock, no stdio.
void keep_crash() noexcept {
  const detail::CrashPaths* paths = detail::crash_paths();
  if (paths == nullptr) return;
  const int saved_errno = errno;

  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  constexpr char OPEN[] = "{\"timestamp\":\"";
  constexpr char CLOSE[] = "\"}";
  char record[sizeof OPEN - 1 + TIMESTAMP_SIZE + sizeof CLOSE - 1];
  std::memcpy(record, OPEN, sizeof OPEN - 1);
  format_timestamp(now.tv_sec, now.tv_nsec, record + sizeof OPEN - 1);
  std::memcpy(record + sizeof OPEN - 1 + TIMESTAMP_SIZE, CLOSE, sizeof CLOSE - 1);

  for (const auto& each : paths->folders) ::mkdir(each.c_str(), PRIVATE_FOLDER);
  // Never through a link or into a FIFO or device planted in the file's place.
  const int fd =
      ::open(paths->file.c_str(),
             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, PRIVATE_FILE);
  struct stat info {};
  if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    ::close(fd);
  } else if (fd >= 0) {
    // One already there may have been made under a looser umask, or by someone else.
    ::fchmod(fd, PRIVATE_FILE);
    const char* next = record;
    std::size_t left = sizeof record;
    while (left > 0) {
      const ssize_t put = ::write(fd, next, left);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      next += put;
      left -= static_cast<std::size_t>(put);
    }
    ::close(fd);
  }
  errno = saved_errno;
}

void on_signal(int signal, siginfo_t* info, void* context) {
  keep_crash();
  const struct sigaction& before = previous_actions[signal];
  if (before.sa_flags & SA_SIGINFO) {
    if (before.sa_sigaction != nullptr) before.sa_sigaction(signal, info, context);
    return;
  }
  // An ignored fault from the kernel would only come back; the kernel ends the process then.
  const bool fault = info != nullptr && info->si_code > 0;
  if (before.sa_handler == SIG_IGN && !fault) return;
  if (before.sa_handler == SIG_DFL || before.sa_handler == SIG_IGN) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Blocked until this handler returns, then delivered with the default action.
    ::raise(signal);
    return;
  }
  before.sa_handler(signal);
}

[[noreturn]] void on_terminate() {
  keep_crash();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

}  // namespace

nlohmann::json to_json(const PendingCrash& crash) {
  return nlohmann::json{{TIMESTAMP_KEY, crash.timestamp}};
}

void catch_crashes() {
  if (installed.exchange(true)) return;

  stack_t stack{};
  stack.ss_sp = hook_stack;
  stack.ss_size = sizeof hook_stack;
  ::sigaltstack(&stack, nullptr);

  for (const int signal : FATAL_SIGNALS) {
    struct sigaction action {};
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, &previous_actions[signal]);
  }
  previous_terminate = std::set_terminate(on_terminate);
}

std::optional<PendingCrash> take_pending(const std::filesystem::path& folder) {
  const auto file = folder / PENDING_FILE;
  const auto text = read_folder_file(file);
  // Offered at most once: the file goes whatever it held, a link in its place too.
  ::unlink(file.c_str());
  if (!text) return std::nullopt;
  const auto parsed = json_text::parse(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& value = *parsed;
  const auto found = value.find(TIMESTAMP_KEY);
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return PendingCrash{found->get<std::string>()};
}

Result<nlohmann::json> pending_crash_in(const std::optional<std::filesystem::path>& folder) {
  if (!folder) return fail(Problem::unexpected(FOLDER_UNKNOWN));
  const auto crash = take_pending(*folder);
  if (!crash) return nlohmann::json(nullptr);
  return to_json(*crash);
}

}  // namespace preview::report
