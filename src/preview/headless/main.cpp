// preview-headless: the commands and the shared state without a window, driven by JSON lines.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "build_config.hpp"
#include "preview/commands/dispatch.hpp"
#include "preview/headless/options.hpp"
#include "preview/headless/protocol.hpp"
#include "preview/headless/seams.hpp"
#include "preview/plan_doc/waitlist.hpp"
#include "preview/report/crash.hpp"
#include "preview/report/folder.hpp"
#include "preview/state/app_state.hpp"
#include "runtime/child.hpp"
#include "runtime/runtime.hpp"

namespace {

using namespace preview;

// Calls wait on curl and files, not on the processor, so one thread serves any number of them.
// Each further thread cost about a millisecond of start and exit a run (its stack and malloc
// arena, each map change reaching every core the process ran on) and woke at every event of a
// child, taking the core from the curl it waited on.
constexpr std::size_t THREADS = 1;

// Lines go out whole and one at a time, in the order their calls settle.
class Output {
 public:
  void write(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// The calls started and not yet settled, so the end of input can wait for them.
class InFlight {
 public:
  void started() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void settled() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) idle_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t count_ = 0;
};

// The settings folder this run made, for the signal handler: laid out before any signal.
char made_folder[4096] = {};

// Only async-signal-safe calls: the folder holds files alone (settings, a pending report, the ID).
void remove_made_folder() noexcept {
  if (made_folder[0] == '\0') return;
  const int fd = ::open(made_folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    alignas(dirent64) char entries[4096];
    for (;;) {
      const ssize_t got = ::getdents64(fd, entries, sizeof entries);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(fd, name, 0);
      }
    }
    ::close(fd);
  }
  ::rmdir(made_folder);
}

std::expected<std::filesystem::path, std::string> temporary_folder() {
  std::error_code error;
  auto base = std::filesystem::temp_directory_path(error);
  if (error) return std::unexpected(error.message());
  std::string pattern = (base / "orrin-preview-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return std::unexpected(std::strerror(errno));
  return std::filesystem::path(pattern);
}

int run(const headless::Options& options) {
  std::optional<std::filesystem::path> made;
  std::filesystem::path folder;
  if (options.folder) {
    folder = std::filesystem::absolute(*options.folder);
  } else {
    auto temporary = temporary_folder();
    if (!temporary) {
      std::cerr << "preview-headless: making a settings folder: " << temporary.error() << '\n';
      return 1;
    }
    folder = *temporary;
    made = folder;
    const std::string& path = folder.native();
    if (path.size() < sizeof made_folder) path.copy(made_folder, path.size());
  }
  // A signal while curl runs ends curl too, and takes the folder made for this run away.
  runtime::end_children_on_signals(remove_made_folder);
  report::set_folder(folder);

  state::AppState state(
      options.service.value_or(build::service_url),
      headless::seams(folder, options.pick, options.open.value_or(plan_doc::xdg_open_path())));
  // Declared after the state so that its threads stop, and its pending tasks go, first.
  runtime::Runtime runtime(THREADS);
  Dispatch dispatch = commands::make_dispatch(state, runtime);
  Output output;
  InFlight in_flight;

  std::string line;
  while (std::getline(std::cin, line)) {
    auto request = headless::read_request(line);
    if (!request) {
      output.write(headless::answer_line(request.error().id, Rejected{request.error().text}));
      continue;
    }
    in_flight.started();
    dispatch(request->cmd, request->args, nullptr,
             [&output, &in_flight, id = request->id](Outcome outcome) {
               output.write(headless::answer_line(id, outcome));
               in_flight.settled();
             });
  }
  in_flight.wait();

  if (made) {
    std::error_code ignored;
    std::filesystem::remove_all(*made, ignored);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  preview::report::catch_crashes();
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  auto options = preview::headless::read_options(arguments);
  if (!options) {
    std::cerr << "preview-headless: " << options.error() << '\n'
              << preview::headless::USAGE << '\n';
    return 2;
  }
  return run(*options);
}
