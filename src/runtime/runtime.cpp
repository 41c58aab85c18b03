#include "runtime/runtime.hpp"

#include <signal.h>

#include <algorithm>
#include <thread>

#include "runtime/signal_stack.hpp"

namespace runtime {
namespace {

std::size_t thread_count(std::size_t asked) {
  if (asked > 0) return asked;
  return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

// Writing to a child that has gone must fail with EPIPE, not end the app.
void block_sigpipe() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

}  // namespace

// The threads are our own rather than Asio's pool's, so each starts with a signal stack of its
// own: a stack overflow in a task still reaches the crash hook.
Runtime::Runtime(std::size_t threads)
    : context_(static_cast<int>(thread_count(threads))), work_(context_.get_executor()) {
  const std::size_t count = thread_count(threads);
  threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    threads_.emplace_back([this] {
      SignalStack stack;
      block_sigpipe();
      context_.run();
    });
  }
}

Runtime::~Runtime() {
  work_.reset();
  context_.stop();
  for (auto& thread : threads_) thread.join();
}

Executor Runtime::task_executor() {
  return boost::asio::make_strand(context_.get_executor());
}

}  // namespace runtime
