// Child processes: run a program with piped standard streams, without blocking a thread.
#pragma once

#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "runtime/fd.hpp"
#include "runtime/task.hpp"

namespace runtime {

struct ChildExit {
  std::optional<int> code;    // the exit code, when the child exited
  std::optional<int> signal;  // the signal that ended it, otherwise
  bool timed_out = false;     // killed because it ran past the time limit
  bool output_cut = false;    // killed because its standard output passed output_limit
  bool left_running = false;  // still running at the limit, with leave_at_limit
  std::string out;
  std::string err;
};

// Which step of running a child failed.
enum class ChildStep { start, input, write, wait };

struct ChildError {
  ChildStep step;
  std::string text;  // the system's own error text
};

struct ChildOptions {
  // The child is killed (SIGKILL) and reaped when it runs longer.
  std::optional<std::chrono::steady_clock::duration> limit;
  // At the limit the child is left running and reaped whenever it ends, rather than killed: for
  // a program the person may be using, such as a browser an opener stays in.
  bool leave_at_limit = false;
  // Variables set for the child on top of this process's environment.
  std::vector<std::pair<std::string, std::string>> env;
  // Standard output and error go to /dev/null and are not collected, so the run ends when the
  // child does, not when every process that inherited its streams has closed them.
  bool discard_output = false;
  // The child is killed (SIGKILL) once its standard output passes this many bytes; out then
  // holds the first output_limit bytes.
  std::optional<std::size_t> output_limit;
};

// The signals that end a program from outside; the default action would leave its children.
inline constexpr std::array ENDING_SIGNALS = {SIGHUP, SIGINT, SIGTERM};

// Sends SIGKILL to every child run_child has started and not yet reaped. Async-signal-safe.
void kill_children() noexcept;

// On SIGHUP, SIGINT or SIGTERM: kill_children, then cleanup (async-signal-safe too, if given),
// then the signal's default action, so the process still ends by that signal.
void end_children_on_signals(void (*cleanup)() noexcept = nullptr);

// Runs program (a path, never looked up and never through a shell) with argv[0] = program
// followed by args. input is written to its standard input, which is then closed; standard
// output and error are collected meanwhile. A task that stops waiting, by cancellation or by
// being dropped, kills and reaps the child first.
Task<std::expected<ChildExit, ChildError>> run_child(std::string program,
                                                     std::vector<std::string> args,
                                                     std::string input, ChildOptions options = {});

struct ProcessOptions {
  // Variables set for the program on top of this process's environment.
  std::vector<std::pair<std::string, std::string>> env;
  // Its standard output and error are appended to this file (made 0600 when missing), or go to
  // /dev/null.
  std::optional<std::filesystem::path> output;
};

// A program left running on its own, such as a server: started like run_child's (a path, no
// shell, ordinary signals, nothing of ours inherited), its standard input /dev/null. It is
// signalled and reaped through a pidfd, which never reaches a process that took over its pid.
// Destroying it stops it.
class Process {
 public:
  [[nodiscard]] static std::expected<Process, ChildError> spawn(
      const std::string& program, const std::vector<std::string>& args,
      const ProcessOptions& options = {});
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();

  // Until it has been reaped.
  pid_t pid() const { return pid_; }
  // The descriptor it is watched through, for as long as this holds it.
  int pidfd() const { return pidfd_.get(); }
  // How it ended, once it has (it is then reaped); none while it runs. Never blocks.
  std::optional<ChildExit> ended();
  // SIGTERM, up to grace for it to end, then SIGKILL; reaped either way. How it ended.
  ChildExit stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

 private:
  Process() = default;
  pid_t pid_ = -1;
  Fd pidfd_;
  std::optional<ChildExit> exit_;
};

}  // namespace runtime
