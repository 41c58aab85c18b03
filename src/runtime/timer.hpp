// Timers for tasks: sleeping, and giving up on a task that runs past a time limit.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "runtime/task.hpp"

namespace runtime {

using Duration = std::chrono::steady_clock::duration;

inline Task<void> sleep(Duration duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

namespace detail {

template <class T>
Task<std::optional<T>> as_optional(Task<T> task) {
  T value = co_await std::move(task);
  co_return std::optional<T>(std::move(value));
}

inline Task<bool> as_done(Task<void> task) {
  co_await std::move(task);
  co_return true;
}

inline bool is_abort(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error& e) {
    return e.code() == boost::asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

// Races the task against a timer; the loser is cancelled and waited for. A task that finishes
// anyway keeps its result; a failure other than the cancellation itself is passed on.
template <class T>
Task<std::optional<T>> race(Task<std::optional<T>> task, Duration limit) {
  auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(executor, limit);
  auto [order, error, value, timer_error] =
      co_await boost::asio::experimental::make_parallel_group(
          boost::asio::co_spawn(executor, std::move(task), boost::asio::deferred),
          timer.async_wait(boost::asio::deferred))
          .async_wait(boost::asio::experimental::wait_for_one(), boost::asio::use_awaitable);
  (void)timer_error;
  if (!error) co_return std::move(value);
  if (order[0] == 1 && is_abort(error)) co_return std::nullopt;
  std::rethrow_exception(error);
}

}  // namespace detail

// The task's result, or none when it ran past the limit and was cancelled. A child process the
// task was waiting for is killed and reaped before this returns.
template <class T>
Task<std::optional<T>> with_timeout(Task<T> task, Duration limit) {
  return detail::race(detail::as_optional(std::move(task)), limit);
}

// Whether the task finished within the limit.
inline Task<bool> with_timeout(Task<void> task, Duration limit) {
  std::optional<bool> done =
      co_await detail::race(detail::as_optional(detail::as_done(std::move(task))), limit);
  co_return done.has_value();
}

}  // namespace runtime
