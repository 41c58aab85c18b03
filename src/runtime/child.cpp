/*
 * Starts child processes with posix_spawn, waits for them through pidfds and reaps them. run_child
 * is the asynchronous way: coroutines on one strand feed the input, collect the output, wait for
 * the exit and watch the time limit, sharing one Collected, while a Reaper stands by to kill the
 * child if the call is given up. Process is the blocking way, for a child that is checked with
 * ended and finished with stop. Children held by a Reaper are also listed in a fixed table of
 * atomics, which kill_children walks from a signal handler.
 */
#include "runtime/child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include "runtime/fd.hpp"

extern char** environ;

namespace runtime {
namespace {

namespace asio = boost::asio;
using asio::posix::stream_descriptor;
using boost::system::error_code;

// Called by end_children_and_die inside a signal handler, so it may only do what is
// async-signal-safe.
void (*on_ending_signal)() noexcept = nullptr;

std::string error_text(int error) {
  return std::generic_category().message(error);
}

struct Pipe {
  Fd read, write;
};

// Close-on-exec, so a child started at the same time by another thread cannot inherit our end
// and keep it open.
int make_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  pipe.read = Fd(fds[0]);
  pipe.write = Fd(fds[1]);
  return 0;
}

// A running child and this process's ends of its pipes. out and err hold no descriptor when the
// output is discarded.
struct Started {
  pid_t pid;
  Fd in, out, err;
};

using Variables = std::vector<std::pair<std::string, std::string>>;

// Copies this process's entries except those that variables replaces, then appends the new ones.
// The '=' test makes the match exact: with the name PATH, "PATH=/bin" is dropped, while "PATHS=x"
// stays because its fifth character is 'S'. The size test comes first so that entry[name.size()]
// is in range. A name given twice in variables is appended twice.
std::vector<std::string> environment(const Variables& variables) {
  std::vector<std::string> env;
  for (char** at = environ; at && *at; ++at) {
    std::string_view entry(*at);
    bool replaced = false;
    for (const auto& [name, value] : variables) {
      if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
        replaced = true;
      }
    }
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : variables) env.push_back(name + "=" + value);
  return env;
}

// The environment for a child: this process's, with variables set on top. Points into strings.
struct Environment {
  std::vector<std::string> strings;
  std::vector<char*> pointers;
  // With no variables, pointers stays empty and get passes environ itself. Otherwise the pointers
  // are taken only once strings is complete: growing the vector could move the strings and leave
  // earlier pointers dangling.
  explicit Environment(const Variables& variables) {
    if (variables.empty()) return;
    strings = environment(variables);
    for (auto& entry : strings) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
  }
  char** get() { return pointers.empty() ? environ : pointers.data(); }
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  // The runtime's threads block SIGPIPE and this process may ignore signals; the child starts
  // with the ordinary defaults.
  void ordinary_signals() {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The action of these two signals cannot be changed, so they are left out of the set to reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // posix_spawn ignores the mask and the default set unless these flags are given.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
};

// argv[0] = program, then args; null-terminated. Points into its arguments.
std::vector<char*> argument_vector(const std::string& program,
                                   const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Makes the pipes, describes the child's descriptors and spawns it. The step in the error tells
// which part failed: input for the stdin pipe, start for the rest. Nothing is left to reap on
// failure, since the pid is only valid once posix_spawn has returned 0.
std::expected<Started, ChildError> start(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const ChildOptions& options) {
  Pipe in, out, err;
  if (int e = make_pipe(in)) return std::unexpected(ChildError{ChildStep::input, error_text(e)});
  if (!options.discard_output) {
    if (int e = make_pipe(out)) return std::unexpected(ChildError{ChildStep::start, error_text(e)});
    if (int e = make_pipe(err)) return std::unexpected(ChildError{ChildStep::start, error_text(e)});
  }

  std::vector<char*> argv = argument_vector(program, args);

  Environment env(options.env);

  SpawnSetup setup;
  // The actions run in the child in the order they are added. dup2 gives copies without
  // close-on-exec, so 0, 1 and 2 survive the exec, and closing from 3 upwards has to come last
  // because the pipe ends being copied are themselves among those descriptors.
  posix_spawn_file_actions_adddup2(&setup.actions, in.read.get(), 0);
  if (options.discard_output) {
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
  } else {
    posix_spawn_file_actions_adddup2(&setup.actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), 2);
  }
  // Nothing else of ours leaks into the child, even descriptors opened without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  setup.ordinary_signals();

  pid_t pid = -1;
  int e = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), env.get());
  if (e != 0) return std::unexpected(ChildError{ChildStep::start, error_text(e)});
  // Only our ends move out. The child's ends stay behind in the local pipes and must not live on
  // in this process: while a write end is open here, reading the child's output never reaches end
  // of file.
  return Started{pid, std::move(in.write), std::move(out.read), std::move(err.read)};
}

// The children not yet reaped, for a signal handler to end: lock-free, so safe to read there.
constexpr std::size_t MOST_LISTED = 1024;
// Zero marks a free slot; any other value is the pid of a child that may be signalled.
std::array<std::atomic<pid_t>, MOST_LISTED> listed_children{};

// Claims the first free slot with a compare-and-swap, so threads starting children at once cannot
// take the same one. Returns -1 when all 1024 are taken; the child then runs as usual but
// kill_children does not reach it.
int enlist(pid_t pid) {
  for (std::size_t i = 0; i < MOST_LISTED; ++i) {
    // Set anew each time round, because a failed exchange overwrites it with the pid found in the
    // slot.
    pid_t free = 0;
    if (listed_children[i].compare_exchange_strong(free, pid)) return static_cast<int>(i);
  }
  return -1;
}

// Kills and reaps a child that nobody waits for any more. The wait after SIGKILL is short.
class Reaper {
 public:
  explicit Reaper(pid_t pid) : pid_(pid), listed_(enlist(pid)) {}
  Reaper(const Reaper&) = delete;
  Reaper& operator=(const Reaper&) = delete;
  ~Reaper() {
    exiting();
    if (pid_ <= 0) return;
    // Not yet reaped, so the pid cannot have been reused.
    ::kill(pid_, SIGKILL);
    siginfo_t info;
    while (::waitid(P_PID, pid_, &info, WEXITED) != 0 && errno == EINTR) {
    }
  }
  // Off the list before it is reaped, so a handler never signals a pid that was reused.
  void exiting() {
    // The exchange to -1 makes a second call harmless: the slot may by then belong to another
    // child.
    if (listed_ >= 0) listed_children[static_cast<std::size_t>(std::exchange(listed_, -1))] = 0;
  }
  // Disarms the destructor. Call it once the child has been reaped, or when something else has
  // taken over reaping it.
  void reaped() { pid_ = -1; }

 private:
  pid_t pid_;
  int listed_;
};

// Ends the listed children, runs the cleanup, then lets the signal do its ordinary work. Restoring
// the default action and raising the signal again makes this process die of it, so its parent sees
// a death by signal and not a plain exit code.
void end_children_and_die(int signal) {
  kill_children();
  if (on_ending_signal != nullptr) on_ending_signal();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  // Blocked until this handler returns, then delivered with the default action.
  ::raise(signal);
}

// What the branches of run_child found out. It has no lock, since they all run on one strand. info
// means something only once reaped is true. Aborted operations are not recorded as errors, as
// cancelling is not a failure of the child.
struct Collected {
  error_code write_error;
  error_code read_error;
  error_code wait_error;
  bool reaped = false;
  siginfo_t info{};
};

bool aborted(const error_code& e) {
  return e == asio::error::operation_aborted;
}

// Writes the whole input, then closes the pipe on success and failure alike: a child that reads to
// the end of its input would otherwise wait for ever. Empty input goes straight to the close.
Task<void> send(stream_descriptor& in, std::string_view input, Collected& c) {
  if (!input.empty()) {
    auto [e, n] =
        co_await asio::async_write(in, asio::buffer(input), asio::as_tuple(asio::use_awaitable));
    (void)n;
    if (e && !aborted(e)) c.write_error = e;
  }
  error_code ignored;
  in.close(ignored);
}

void kill_through(stream_descriptor& pidfd) {
  // Through the pidfd: it can never reach another process that took over the pid.
  ::syscall(SYS_pidfd_send_signal, pidfd.native_handle(), SIGKILL, nullptr, 0);
}

// Past limit (when there is one) the child is killed and the rest is not read.
struct Cap {
  std::optional<std::size_t> limit;
  stream_descriptor* pidfd = nullptr;
  bool* cut = nullptr;
};

// Reads until end of file, an error or the cap, growing the string by 16 KiB and shrinking it back
// to what arrived, so partial output is kept when a read fails.
Task<void> collect(stream_descriptor& from, std::string& into, Collected& c, Cap cap = {}) {
  if (!from.is_open()) co_return;  // the output was discarded
  constexpr std::size_t chunk = 16 * 1024;
  for (;;) {
    std::size_t had = into.size();
    into.resize(had + chunk);
    auto [e, n] = co_await from.async_read_some(asio::buffer(into.data() + had, chunk),
                                                asio::as_tuple(asio::use_awaitable));
    into.resize(had + n);
    // Output of exactly the limit is not cut; one byte more is. With a limit of 20000, a first
    // read of 16384 passes, and a second of 10000 makes 26384, which is trimmed to 20000 before
    // the child is killed.
    if (cap.limit && into.size() > *cap.limit) {
      into.resize(*cap.limit);
      *cap.cut = true;
      kill_through(*cap.pidfd);
      break;
    }
    if (e) {
      if (e != asio::error::eof && !aborted(e)) c.read_error = e;
      break;
    }
  }
  error_code ignored;
  from.close(ignored);
}

// Waits for the pidfd to become readable, then reaps the child and stores its status in c.
// Returning early leaves c.reaped false and the Reaper armed, so run_child has to decide what
// becomes of the child.
Task<void> await_exit(stream_descriptor& pidfd, asio::steady_timer* timer, Reaper& reaper,
                      Collected& c) {
  auto [e] =
      co_await pidfd.async_wait(stream_descriptor::wait_read, asio::as_tuple(asio::use_awaitable));
  if (e) {
    if (!aborted(e)) c.wait_error = e;
    co_return;
  }
  reaper.exiting();
  // The pidfd can report readable a moment before the child is waitable; Asio made it
  // non-blocking, so waitid then says EAGAIN. No second wake-up is promised, so poll briefly.
  asio::steady_timer pause(pidfd.get_executor());
  // The pause doubles up to a ceiling: 50, 100, 200 and so on to 6400 microseconds, then 10
  // milliseconds each time.
  auto delay = std::chrono::microseconds(50);
  for (;;) {
    int r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd.native_handle()),
                     &c.info, WEXITED);
    if (r == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      c.wait_error = error_code(errno, boost::system::generic_category());
      co_return;
    }
    pause.expires_after(delay);
    auto [paused] = co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
    if (paused) co_return;  // abandoned: the reaper takes over
    delay = std::min<std::chrono::microseconds>(delay * 2, std::chrono::milliseconds(10));
  }
  c.reaped = true;
  reaper.reaped();
  // Wakes the watchdog. The group waits for every branch, so without this a child that ends early
  // would still hold run_child until the limit.
  if (timer) timer->cancel();
}

Task<void> watchdog(asio::steady_timer& timer, stream_descriptor& pidfd, bool& fired,
                    const Collected& c, bool leave) {
  auto [e] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  // An error means the timer was cancelled. reaped is tested as well because the timer may have
  // expired just before await_exit cancelled it, and its success is then already on the way.
  if (e || c.reaped) co_return;
  fired = true;
  // Left running: the wait for it ends here, and reap_later takes it over.
  if (leave) {
    error_code ignored;
    // await_exit sees operation_aborted and returns with reaped still false, which sends run_child
    // down its left-running path. If await_exit is already past that wait and polling, it goes on
    // to reap the child as usual.
    pidfd.cancel(ignored);
    co_return;
  }
  kill_through(pidfd);
}

// Reaps a child nobody waits for once it ends, however long it runs.
Task<void> reap_later(int raw_pidfd) {
  // The descriptor takes ownership of raw_pidfd and closes it when this coroutine ends.
  stream_descriptor pidfd(co_await asio::this_coro::executor, raw_pidfd);
  auto [e] =
      co_await pidfd.async_wait(stream_descriptor::wait_read, asio::as_tuple(asio::use_awaitable));
  if (e) co_return;
  // Readable once it has ended; waitable then, or a moment later (EAGAIN, as in await_exit).
  asio::steady_timer pause(pidfd.get_executor());
  // At most 100 tries, 10 milliseconds apart, so about one second after the child has ended.
  for (int tries = 0; tries < 100; ++tries) {
    siginfo_t info{};
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(raw_pidfd), &info, WEXITED) == 0)
      co_return;
    if (errno != EAGAIN && errno != EINTR) co_return;
    pause.expires_after(std::chrono::milliseconds(10));
    auto [paused] = co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
    if (paused) co_return;
  }
}

std::string message(const error_code& e) {
  return error_text(e.value());
}

}  // namespace

// Only atomic loads and kill are used, both allowed in a signal handler. The children are not
// reaped here.
void kill_children() noexcept {
  for (const auto& listed : listed_children) {
    const pid_t pid = listed.load();
    // A free slot must be skipped: kill with pid 0 would signal this process's whole group.
    if (pid > 0) ::kill(pid, SIGKILL);
  }
}

void end_children_on_signals(void (*cleanup)() noexcept) {
  // Stored before any handler is installed, so a signal arriving at once already finds it.
  on_ending_signal = cleanup;
  for (const int signal : ENDING_SIGNALS) {
    struct sigaction action {};
    action.sa_handler = end_children_and_die;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

// Runs the program to its end and returns its exit and output. A cancelled call throws
// operation_aborted, while other failures come back as a ChildError naming the step. A child
// stopped at the time limit or the output cap is a normal result, marked in ChildExit.
Task<std::expected<ChildExit, ChildError>> run_child(std::string program,
                                                     std::vector<std::string> args,
                                                     std::string input, ChildOptions options) {
  auto outer = co_await asio::this_coro::executor;
  // The branches below share plain state, so they take turns on one strand.
  auto strand = asio::make_strand(outer);

  auto started = start(program, args, options);
  if (!started) co_return std::unexpected(started.error());
  // Made straight after the start, so each return or throw below that has not disarmed it kills
  // and reaps the child.
  Reaper reaper(started->pid);

  // The child has not been reaped yet, so its pid still names it even if it has already ended.
  int raw_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, started->pid, 0));
  if (raw_pidfd < 0) co_return std::unexpected(ChildError{ChildStep::wait, error_text(errno)});
  Fd pidfd_owner(raw_pidfd);

  stream_descriptor in(strand), out(strand), err(strand), pidfd(strand);
  error_code e;
  in.assign(started->in.get(), e);
  if (e) co_return std::unexpected(ChildError{ChildStep::input, message(e)});
  // A stream owns the descriptor once assign succeeds, and only then does the Fd give it up.
  // Releasing earlier would leak it on failure; not releasing would close it twice. The same order
  // is kept for the descriptors below.
  started->in.release();
  if (started->out.get() >= 0) {
    out.assign(started->out.get(), e);
    if (!e) started->out.release();
  }
  if (!e && started->err.get() >= 0) {
    err.assign(started->err.get(), e);
    if (!e) started->err.release();
  }
  if (!e) pidfd.assign(pidfd_owner.get(), e);
  if (e) co_return std::unexpected(ChildError{ChildStep::wait, message(e)});
  pidfd_owner.release();

  ChildExit exit;
  Collected c;
  bool fired = false;
  const Cap cap{options.output_limit, &pidfd, &exit.output_cut};
  std::optional<asio::steady_timer> timer;
  if (options.limit) timer.emplace(strand, *options.limit);

  // Both groups wait for every branch, so c, exit and the streams they refer to stay alive until
  // the last one is done. The first adds the watchdog, which needs a timer. Only standard output
  // gets the cap; standard error is read without one.
  if (timer) {
    auto [order, e1, e2, e3, e4, e5] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(strand, send(in, input, c), asio::deferred),
            asio::co_spawn(strand, collect(out, exit.out, c, cap), asio::deferred),
            asio::co_spawn(strand, collect(err, exit.err, c), asio::deferred),
            asio::co_spawn(strand, await_exit(pidfd, &*timer, reaper, c), asio::deferred),
            asio::co_spawn(strand, watchdog(*timer, pidfd, fired, c, options.leave_at_limit),
                           asio::deferred))
            .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    (void)order, (void)e1, (void)e2, (void)e3, (void)e4, (void)e5;
  } else {
    auto [order, e1, e2, e3, e4] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(strand, send(in, input, c), asio::deferred),
            asio::co_spawn(strand, collect(out, exit.out, c, cap), asio::deferred),
            asio::co_spawn(strand, collect(err, exit.err, c), asio::deferred),
            asio::co_spawn(strand, await_exit(pidfd, nullptr, reaper, c), asio::deferred))
            .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    (void)order, (void)e1, (void)e2, (void)e3, (void)e4;
  }

  if (!c.reaped) {
    auto state = co_await asio::this_coro::cancellation_state;
    // Abandoned: the reaper kills the child as this frame unwinds.
    if (state.cancelled() != asio::cancellation_type::none) {
      throw boost::system::system_error(asio::error::operation_aborted, "run_child");
    }
  }
  if (!c.reaped && fired && options.leave_at_limit) {
    // The child is still running, so both calls serve only to keep the Reaper from killing it. The
    // pidfd then passes to reap_later on the outer executor, where it can wait after this call has
    // returned.
    reaper.exiting();
    reaper.reaped();
    asio::co_spawn(outer, reap_later(pidfd.release()), asio::detached);
    exit.left_running = true;
    co_return exit;
  }
  // An error takes precedence over an exit that was collected, and the write error comes first.
  if (c.write_error)
    co_return std::unexpected(ChildError{ChildStep::write, message(c.write_error)});
  if (c.wait_error) co_return std::unexpected(ChildError{ChildStep::wait, message(c.wait_error)});
  if (c.read_error) co_return std::unexpected(ChildError{ChildStep::wait, message(c.read_error)});
  if (!c.reaped) co_return std::unexpected(ChildError{ChildStep::wait, error_text(ECHILD)});

  // si_status is the exit code for a normal exit and the signal number otherwise: a child that
  // returns 3 gets code 3, and one killed at the time limit gets signal 9 with timed_out set.
  if (c.info.si_code == CLD_EXITED) {
    exit.code = c.info.si_status;
  } else {
    exit.signal = c.info.si_status;
  }
  exit.timed_out = fired;
  co_return exit;
}

namespace {

// Reads si_status as run_child does: an exit code after a normal exit, a signal number after
// anything else.
ChildExit exit_of(const siginfo_t& info) {
  ChildExit exit;
  if (info.si_code == CLD_EXITED) {
    exit.code = info.si_status;
  } else {
    exit.signal = info.si_status;
  }
  return exit;
}

}  // namespace

// Starts a child without pipes: its input is empty and its output goes to a file or is thrown
// away. The file is created for its owner alone and appended to, so output from earlier runs
// stays.
std::expected<Process, ChildError> Process::spawn(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  const ProcessOptions& options) {
  std::vector<char*> argv = argument_vector(program, args);
  Environment env(options.env);
  const std::string output = options.output ? options.output->string() : "/dev/null";

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  // A copy of descriptor 1 and not a second open, so output and errors share one open file.
  posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  setup.ordinary_signals();

  pid_t pid = -1;
  int e = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), env.get());
  if (e != 0) return std::unexpected(ChildError{ChildStep::start, error_text(e)});
  Process process;
  process.pid_ = pid;
  process.pidfd_ = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!process.pidfd_) {
    // Saved first, because the kill and wait in the Reaper's destructor may change errno.
    const int error = errno;
    // Without a pidfd the child could be neither watched nor stopped, so it is killed and reaped
    // as this block ends. pid_ is cleared because that pid is then free for reuse.
    Reaper kill_now(pid);
    process.pid_ = -1;
    return std::unexpected(ChildError{ChildStep::wait, error_text(error)});
  }
  return process;
}

// The source's pid becomes -1, so its destructor does not stop the child that has moved here.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      exit_(std::move(other.exit_)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // A child already held is stopped before its pidfd is overwritten, so the assignment can block
    // for the whole of stop's default grace.
    if (pid_ > 0) stop();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    exit_ = std::move(other.exit_);
  }
  return *this;
}

Process::~Process() {
  if (pid_ > 0) stop();
}

// Checks without blocking and reaps the child if it has ended. A child can be reaped only once, so
// the result is kept in exit_ and later calls return that. Clearing pid_ tells the destructor
// there is nothing left to stop.
std::optional<ChildExit> Process::ended() {
  if (exit_ || !pidfd_) return exit_;
  siginfo_t info{};
  int r = 0;
  do {
    r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info,
                 WEXITED | WNOHANG);
  } while (r != 0 && errno == EINTR);
  // With WNOHANG, waitid also returns 0 for a child still running; the zero si_pid tells the two
  // apart, which is why info starts zeroed.
  if (r != 0 || info.si_pid == 0) return std::nullopt;
  exit_ = exit_of(info);
  pid_ = -1;
  return exit_;
}

// Asks with SIGTERM, waits up to grace, then uses SIGKILL. It blocks the calling thread
// throughout. A grace of zero or less goes to SIGKILL at once unless the child is found to have
// ended.
ChildExit Process::stop(std::chrono::milliseconds grace) {
  // An empty or moved-from Process has no pidfd and gives a default ChildExit, unless an exit was
  // already recorded.
  if (ended() || !pidfd_) return exit_.value_or(ChildExit{});
  ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGTERM, nullptr, 0);
  pollfd watch{pidfd_.get(), POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    // Worked out anew each time round, so an interrupted poll does not start the grace again: with
    // 2000 milliseconds and a signal after 300, the next poll gets about 1700.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const int r = ::poll(&watch, 1, static_cast<int>(left.count()));
    if (r > 0 || (r < 0 && errno != EINTR)) break;
  }
  // ended reaps a child that went within the grace, so its own exit code is kept. Otherwise
  // SIGKILL follows, and the wait leaves out WNOHANG because the child cannot refuse it.
  if (!ended()) {
    ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0);
    siginfo_t info{};
    while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info,
                    WEXITED) != 0 &&
           errno == EINTR) {
    }
    exit_ = exit_of(info);
    pid_ = -1;
  }
  return *exit_;
}

}  // namespace runtime
