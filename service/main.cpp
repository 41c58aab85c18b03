// orrin-preview-service: the local stand-in for the interview service.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

#include "service/http/front.hpp"
#include "service/openai/openai.hpp"
#include "service/options/options.hpp"
#include "service/scripted/scripted.hpp"
#include "service/store/store.hpp"

namespace {

int fail(std::string_view message) {
  std::cerr << "orrin-preview-service: " << message << "\n";
  return 1;
}

std::optional<std::string> env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Set by the app that starts this service for itself: its process ID, whose end (a crash too)
// ends this service.
constexpr const char* PARENT_VARIABLE = "ORRIN_PREVIEW_SERVICE_PARENT";

// A descriptor that becomes readable when the parent named by PARENT_VARIABLE ends; -1 when none
// is named; nullopt when it has ended already.
std::optional<int> watch_parent() {
  const auto named = env(PARENT_VARIABLE);
  if (!named) return -1;
  char* end = nullptr;
  const long pid = std::strtol(named->c_str(), &end, 10);
  if (end == named->c_str() || *end != '\0' || pid <= 1) return -1;
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  // Gone before we looked, or already replaced by another process as our parent.
  if (fd < 0 || ::getppid() != static_cast<pid_t>(pid)) return std::nullopt;
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace service;
  const auto options = options::parse(std::vector<std::string>(argv + 1, argv + argc), env);
  if (!options) return fail(options.error());
  if (options->help) {
    std::cout << options::HELP;
    return 0;
  }

  // Signals are taken by one thread with sigwait, so every other thread is left alone by them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const auto parent = watch_parent();
  if (!parent) return fail("the app that started this service has already ended");

  auto store = store::Store::open(options->data);
  if (!store) return fail(store.error());

  std::unique_ptr<engine::Engine> engine;
  if (options->engine == options::EngineKind::openai) {
    openai::Settings settings{options->openai_url, options->openai_model,
                              env(options->openai_key_env).value_or(""), options->openai_timeout};
    auto made = openai::OpenAi::make(std::move(settings));
    if (!made) return fail(made.error());
    engine = std::move(*made);
  } else {
    engine = std::make_unique<scripted::Scripted>();
  }

  http::Front front(options->http, *engine, **store);
  const auto port = front.bind();
  if (!port) return fail(port.error());
  const auto& address = options->http.address;
  std::cerr << "orrin-preview-service: listening on http://"
            << (address.find(':') == std::string::npos ? address : "[" + address + "]") << ":"
            << *port << " ("
            << (options->engine == options::EngineKind::openai ? "openai" : "scripted")
            << " engine, data in " << options->data.string() << ")" << std::endl;

  std::thread watcher([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    front.stop();
  });
  // The parent's end comes as a SIGTERM of our own, so the watcher above stops the server.
  std::thread parent_watch;
  if (*parent >= 0) {
    parent_watch = std::thread([fd = *parent] {
      pollfd ended{fd, POLLIN, 0};
      while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
      }
      ::kill(::getpid(), SIGTERM);
    });
    parent_watch.detach();
  }
  front.run();
  // The server may also end on its own (a failed accept); wake the watcher so it can be joined.
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
  std::cerr << "orrin-preview-service: stopped\n";
  return 0;
}
