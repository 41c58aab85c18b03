// The multi-threaded task runtime: a thread pool running coroutine tasks to completion.
#pragma once

#include <cstddef>
#include <exception>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "runtime/handoff.hpp"
#include "runtime/task.hpp"

namespace runtime {

class Runtime {
 public:
  // Threads default to the machine's cores, at least four.
  explicit Runtime(std::size_t threads = 0);
  // Stops the threads; tasks still pending are dropped, which kills their children.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // A fresh strand for one task: the task and the branches it runs side by side take turns,
  // so they can share plain state and Asio objects without locks.
  Executor task_executor();

 private:
  // Declared first, so it goes last: services end after every thread has stopped.
  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

namespace detail {

template <class T, class Done>
Task<void> finish(Task<T> task, Done done) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    done();
  } else {
    T value = co_await std::move(task);
    done(std::move(value));
  }
}

template <class T>
Task<void> fulfil(Task<T> task, std::promise<T>& promise) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      promise.set_value();
    } else {
      T value = co_await std::move(task);
      promise.set_value(std::move(value));
    }
  } catch (...) {
    promise.set_exception(std::current_exception());
  }
}

// A task that throws is a broken invariant: let it end the process through the crash path.
struct Rethrow {
  void operator()(std::exception_ptr error) const {
    if (error) std::rethrow_exception(error);
  }
};

}  // namespace detail

// Starts a task on its own strand and returns at once; done(result) runs on a runtime thread.
template <class T, class Done>
void spawn(Runtime& runtime, Task<T> task, Done done) {
  boost::asio::co_spawn(runtime.task_executor(), detail::finish(std::move(task), std::move(done)),
                        detail::Rethrow{});
}

// Starts a task on the calling thread and runs it there until it first waits; from then on it
// runs on its own strand, as spawn's do. A task that ends without waiting calls done(result) on
// the calling thread before this returns: for brief work whose caller waits for the answer.
template <class T, class Done>
void spawn_here(Runtime& runtime, Task<T> task, Done done) {
  auto handoff = std::make_shared<Handoff>();
  boost::asio::co_spawn(HandoffExecutor(handoff, runtime.task_executor()),
                        detail::finish(std::move(task), std::move(done)), detail::Rethrow{});
  handoff->run_here();
}

// Runs a task and waits for it on the calling thread, which must not be a runtime thread.
// Exceptions reach the caller; for tests and start-up code.
template <class T>
T block_on(Runtime& runtime, Task<T> task) {
  std::promise<T> promise;
  auto future = promise.get_future();
  boost::asio::co_spawn(runtime.task_executor(), detail::fulfil(std::move(task), promise),
                        boost::asio::detached);
  return future.get();
}

}  // namespace runtime
