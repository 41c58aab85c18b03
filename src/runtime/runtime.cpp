#include "runtime/runtime.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <thread>

namespace runtime {
namespace {

std::size_t thread_count(std::size_t asked) {
  if (asked > 0) return asked;
  return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

// Writing to a child that has gone must fail with EPIPE, not end the app. The pool's threads
// inherit the mask of the thread that creates them, so SIGPIPE is blocked only while they start.
struct SigpipeBlocked {
  sigset_t old;
  SigpipeBlocked() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
  }
  ~SigpipeBlocked() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

boost::asio::thread_pool make_pool(std::size_t threads) {
  SigpipeBlocked blocked;
  return boost::asio::thread_pool(thread_count(threads));
}

}  // namespace

Runtime::Runtime(std::size_t threads) : pool_(make_pool(threads)) {}

Runtime::~Runtime() {
  pool_.stop();
  pool_.join();
}

Executor Runtime::task_executor() {
  return boost::asio::make_strand(pool_.get_executor());
}

}  // namespace runtime
