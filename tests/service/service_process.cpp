/*
 * Runs the service binary as a child process so tests can use it from outside. A ServiceProcess
 * starts it on a free port, learns the port from the child's error output, and then posts requests
 * over loopback. A background thread gathers that output into a log guarded by a mutex, which the
 * waiting and line-reading methods poll. A stored exit status marks the child as reaped, so it is
 * neither signalled nor waited for twice. Runs that end by themselves go through run_service,
 * which collects both output streams and the exit status.
 */
#include "service_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include <httplib.h>

extern char** environ;

namespace service_test {

namespace {

constexpr std::string_view LISTENING = "listening on http://127.0.0.1:";

// Whoever receives this must close both descriptors and wait for the child.
struct Spawned {
  pid_t pid;
  int out_fd;
  int err_fd;
};

Spawned spawn(const std::vector<std::string>& args,
              const std::map<std::string, std::string>& extra_env) {
  std::vector<std::string> all = {PREVIEW_SERVICE_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into the strings, so the list must be complete first: growing it afterwards
  // could move them.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  for (const auto& [name, value] : extra_env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the child, while the copies made on 1 and 2
  // stay open there.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends, or reading would not reach end of file after the child
  // exits.
  close(out[1]);
  close(err[1]);
  if (failed != 0)
    throw std::runtime_error(std::string("spawning the service: ") + std::strerror(failed));
  return {pid, out[0], err[0]};
}

// An exit code is passed on as it is, and death by a signal becomes -1.
int exit_status(int raw) {
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

}  // namespace

ServiceProcess::ServiceProcess(std::vector<std::string> args,
                               std::map<std::string, std::string> extra_env) {
  // Port 0 lets the system choose a free port, so the real number has to be read from the log.
  args.push_back("--port");
  args.push_back("0");
  const auto spawned = spawn(args, extra_env);
  pid_ = spawned.pid;
  close(spawned.out_fd);
  err_fd_ = spawned.err_fd;
  // Keeps draining the pipe, since a full one would block the child. The lock is taken after the
  // read, so waiting for output does not hold up readers of the log.
  reader_ = std::thread([this] {
    char buffer[4096];
    for (ssize_t n; (n = read(err_fd_, buffer, sizeof buffer)) > 0;) {
      std::lock_guard lock(mutex_);
      log_.append(buffer, n);
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(mutex_);
      const auto at = log_.find(LISTENING);
      // Waits for the space after the number, because the line may arrive in pieces: 51 could be
      // the start of 51234.
      if (at != std::string::npos && log_.find(' ', at + LISTENING.size()) != std::string::npos) {
        port_ = std::stoi(log_.substr(at + LISTENING.size()));
        return;
      }
    }
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = exit_status(raw);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!status_) stop(SIGKILL);
  // The destructor does not run when a constructor throws, so the cleanup happens here. Joining
  // first also puts the child's last output into the message.
  if (reader_.joinable()) reader_.join();
  close(err_fd_);
  throw std::runtime_error("the service did not start: " + log());
}

ServiceProcess::~ServiceProcess() {
  if (!status_) stop(SIGKILL);
  if (reader_.joinable()) reader_.join();
  close(err_fd_);
}

// Can be called again: later calls return the stored status and send no signal to a process id
// that may have been reused. Joining the reader makes the log complete on return.
int ServiceProcess::stop(int signal_number) {
  if (status_) return *status_;
  kill(pid_, signal_number);
  int raw = 0;
  waitpid(pid_, &raw, 0);
  status_ = exit_status(raw);
  if (reader_.joinable()) reader_.join();
  return *status_;
}

// An HTTP error status is returned like any other answer. Failing to get a response throws, and so
// does a body that is not JSON.
Answer ServiceProcess::send(std::string_view path, std::string_view body) const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(std::chrono::seconds(60));
  const auto result = client.Post(std::string(path), std::string(body), "application/json");
  if (!result)
    throw std::runtime_error("posting to the service: " + httplib::to_string(result.error()));
  return {result->status, nlohmann::json::parse(result->body)};
}

std::string ServiceProcess::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<std::string> ServiceProcess::request_lines(std::string_view path) const {
  std::vector<std::string> lines;
  const auto text = log();
  std::size_t start = 0;
  for (auto end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    const auto line = text.substr(start, end - start);
    // The space keeps a path from matching a longer one that starts the same way. A last line
    // without its line break is not counted yet.
    if (line.starts_with(std::string(path) + " ")) lines.push_back(line);
  }
  return lines;
}

// Log lines arrive through the reader thread, possibly after the response, so tests wait here
// instead of looking once. Gives false after about ten seconds.
bool ServiceProcess::wait_for_lines(std::string_view path, std::size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (request_lines(path).size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

Run run_service(std::vector<std::string> args, std::map<std::string, std::string> extra_env) {
  const auto spawned = spawn(args, extra_env);
  Run run;
  // Both pipes are drained side by side so a long text on either cannot block the child.
  std::thread err_reader([&] { run.err = read_all(spawned.err_fd); });
  run.out = read_all(spawned.out_fd);
  err_reader.join();
  close(spawned.out_fd);
  close(spawned.err_fd);
  int raw = 0;
  // Waiting comes after both streams have ended, since a child blocked on a full pipe would not
  // exit.
  waitpid(spawned.pid, &raw, 0);
  run.status = exit_status(raw);
  return run;
}

nlohmann::json interviewer_body(std::string_view prompt, std::string_view session) {
  return {{"macId", MAC_ID},
          {"messages", {{{"content", prompt}, {"role", "user"}}}},
          {"sessionId", session}};
}

}  // namespace service_test
