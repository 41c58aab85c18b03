/*
 * Starts programs through GLib and collects what they print. One path runs a program to its end
 * and returns its status and both outputs; the other leaves it running with standard output on a
 * pipe. That pipe is read only inside line_starting() and wait(), which both call read_some() to
 * turn raw bytes into stored lines, so nothing is gathered between those calls.
 */
#include "child.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include "glib_raii/owned.hpp"

namespace shell_test {
namespace {

// The result borrows each string's buffer, so the strings must outlive it unchanged. The closing
// null ends the array, as exec expects: two strings give three entries.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::vector<std::string> environment(const std::map<std::string, std::string>& changes) {
  glib_raii::Strings env(g_get_environ());
  for (const auto& [name, value] : changes) {
    // Each call takes the list and gives back the changed one.
    env.reset(value.empty() ? g_environ_unsetenv(env.release(), name.c_str())
                            : g_environ_setenv(env.release(), name.c_str(), value.c_str(), TRUE));
  }
  std::vector<std::string> out;
  for (char** e = env.get(); *e; ++e) out.emplace_back(*e);
  return out;
}

Finished run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  // timeout ends a program still running after 60 seconds and then exits with 124 itself, so that
  // shows up as an ordinary exit status.
  std::vector<std::string> limited = {"/usr/bin/timeout", "60"};
  limited.insert(limited.end(), argv.begin(), argv.end());
  auto args = pointers(limited);
  auto envp = pointers(env);
  glib_raii::Text out, err;
  int wait_status = 0;
  Finished finished;
  if (g_spawn_sync(nullptr, args.data(), envp.data(), G_SPAWN_DEFAULT, nullptr, nullptr,
                   glib_raii::out(out), glib_raii::out(err), &wait_status, nullptr)) {
    if (WIFEXITED(wait_status)) finished.status = WEXITSTATUS(wait_status);
    finished.out = out ? out.get() : "";
    finished.err = err ? err.get() : "";
  }
  return finished;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  auto args = pointers(argv);
  auto envp = pointers(env);
  GPid pid = 0;
  // Without the do-not-reap flag GLib would detach the child, and waitpid() could not collect it.
  if (g_spawn_async_with_pipes(nullptr, args.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD,
                               nullptr, nullptr, &pid, nullptr, &out_, nullptr, nullptr)) {
    pid_ = pid;
  }
}

Child::~Child() {
  // Once status_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

bool Child::read_some(std::chrono::milliseconds limit) {
  if (out_ < 0) return false;
  pollfd fd{out_, POLLIN, 0};
  if (poll(&fd, 1, int(limit.count())) <= 0) return false;
  char buffer[4096];
  ssize_t got = read(out_, buffer, sizeof buffer);
  if (got <= 0) {
    close(out_);
    out_ = -1;
    return false;
  }
  pending_.append(buffer, std::size_t(got));
  // A read can end mid-line: "ab\ncd" stores "ab" and keeps "cd" in pending_ until its newline
  // arrives.
  for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
    lines_.push_back(pending_.substr(0, end));
    pending_.erase(0, end + 1);
  }
  return true;
}

std::optional<std::string> Child::line_starting(const std::string& prefix,
                                                std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Starting at 0 lets a line read by an earlier call match too; within one call no line is
  // checked twice.
  std::size_t looked = 0;
  while (true) {
    for (; looked < lines_.size(); ++looked) {
      if (lines_[looked].starts_with(prefix)) return lines_[looked];
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // False with the pipe still open only means the poll gave nothing, so the loop goes on until
    // the deadline; a closed pipe can bring no more lines.
    if (!read_some(left) && out_ < 0) return std::nullopt;
  }
}

int Child::wait(std::chrono::milliseconds limit) {
  if (status_) return *status_;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Reading while waiting keeps the pipe from filling up, which would block the child in a write
    // and stop it from ending.
    read_some(std::chrono::milliseconds(20));
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      // Output written just before the exit may still be in the pipe.
      while (read_some(std::chrono::milliseconds(0))) {
      }
      status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
      return *status_;
    }
  }
  // status_ stays unset on a timeout, so a later call can wait again and the destructor still
  // kills the child.
  return -1;
}

}  // namespace shell_test
