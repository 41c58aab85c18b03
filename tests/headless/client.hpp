// Drives a preview-headless process line by line over its standard input and output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace headless_client {

// Owns the child process and the parent's ends of both pipes, hence no copying. A value of -1
// marks a descriptor or process that is already closed or collected.
class Client {
 public:
  Client(const std::string& program, const std::vector<std::string>& args) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. If the child inherited the
    // write end of its own input, it would never see that input end. The copies made onto 0 and 1
    // don't carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The strings must all be in place before their pointers are collected, since growing the
    // vector could move them, and they must outlive the spawn call.
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int started =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (started != 0) {
      pid_ = -1;
      throw std::runtime_error("posix_spawn failed");
    }
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client() {
    close_input();
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void send(std::string_view line) {
    std::string whole(line);
    whole += '\n';
    std::string_view left = whole;
    // A pipe may take only part of the text, so the loop goes on with what is left.
    while (!left.empty()) {
      const ssize_t wrote = ::write(input_, left.data(), left.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) throw std::runtime_error("writing to preview-headless");
      left.remove_prefix(static_cast<std::size_t>(wrote));
    }
  }

  // The next line of output, or none at the end of output or when none came in time.
  std::optional<std::string> line(std::chrono::milliseconds within = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      // One read can bring several lines: after "a\nb\n" the first call returns "a" and the next
      // finds "b" here without polling.
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string got = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return got;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{output_, POLLIN, 0};
      // A timeout or an interrupted poll goes round again, and the deadline check above decides
      // whether to stop.
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(output_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  pid_t pid() const { return pid_; }

  void close_input() {
    // Setting -1 makes a second call harmless, as when finish() is followed by the destructor.
    if (input_ >= 0) ::close(std::exchange(input_, -1));
  }

  // Closes the input, collects the remaining lines and the exit status.
  int finish(std::vector<std::string>* rest = nullptr) {
    // The input has to close first, because the child may wait for its end before it finishes and
    // closes its output.
    close_input();
    while (auto more = line()) {
      if (rest) rest->push_back(*more);
    }
    int status = 0;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    // Follows the shell's convention for a death by signal: SIGTERM, 15, gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
};

}  // namespace headless_client
