// orrin-preview-service: the local stand-in for the interview service.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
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
  front.run();
  // The server may also end on its own (a failed accept); wake the watcher so it can be joined.
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
  std::cerr << "orrin-preview-service: stopped\n";
  return 0;
}
