// Blocking work (a folder window, a file write) run on a thread of its own while the task waits.
#pragma once

#include <expected>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <boost/asio/this_coro.hpp>

#include "runtime/oneshot.hpp"
#include "runtime/signal_stack.hpp"
#include "runtime/task.hpp"

namespace preview::plan_doc {

inline constexpr std::string_view WORKER_VANISHED = "the worker stopped without an answer";

// The work's result, or the text of why the worker could not run it. The task holds no thread
// of the runtime meanwhile.
template <class Work>
runtime::Task<std::expected<std::invoke_result_t<Work&>, std::string>> on_worker(Work work) {
  using T = std::invoke_result_t<Work&>;
  auto [sender, receiver] = runtime::oneshot<T>(co_await boost::asio::this_coro::executor);
  try {
    std::thread([sender = std::move(sender), work = std::move(work)]() mutable {
      runtime::SignalStack stack;
      sender.send(work());
    }).detach();
  } catch (const std::system_error& error) {
    co_return std::unexpected(std::string(error.what()));
  }
  std::optional<T> done = co_await receiver.receive();
  if (!done) co_return std::unexpected(std::string(WORKER_VANISHED));
  co_return std::move(*done);
}

}  // namespace preview::plan_doc
