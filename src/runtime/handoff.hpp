// An executor that runs a task on the thread that started it until the task first waits, then
// hands every later step to the task's strand.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/asio/execution.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/require.hpp>

#include "runtime/task.hpp"

namespace runtime {

// The steps queued while the starting thread still runs the task. Once that thread finds
// nothing left to run, the task belongs to its strand for good: the two never run side by side.
class Handoff {
 public:
  // Runs the queued steps on the calling thread until none is left, then lets go.
  void run_here() {
    for (;;) {
      std::unique_lock lock(mutex_);
      if (queue_.empty()) {
        here_ = false;
        return;
      }
      std::move_only_function<void()> step = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      step();
    }
  }

  // Takes the step while the starting thread holds the task; false, leaving it, once it has
  // let go.
  template <class F>
  bool keep(F& step) {
    std::lock_guard lock(mutex_);
    if (!here_) return false;
    queue_.emplace_back(std::move(step));
    return true;
  }

 private:
  std::mutex mutex_;
  bool here_ = true;
  std::deque<std::move_only_function<void()>> queue_;
};

// Wraps the task's strand: every step goes to the Handoff first, and to the strand once the
// starting thread has let go. Properties are the strand's own.
class HandoffExecutor {
 public:
  HandoffExecutor(std::shared_ptr<Handoff> handoff, Executor strand)
      : handoff_(std::move(handoff)), strand_(std::move(strand)) {}

  boost::asio::execution_context& query(boost::asio::execution::context_t) const noexcept {
    return boost::asio::query(strand_, boost::asio::execution::context);
  }

  HandoffExecutor require(boost::asio::execution::blocking_t::never_t never) const {
    return {handoff_, boost::asio::require(strand_, never)};
  }

  template <class Property>
  requires boost::asio::can_prefer<const Executor&, Property>::value HandoffExecutor
  prefer(const Property& property)
  const { return {handoff_, boost::asio::prefer(strand_, property)}; }

  template <class F>
  void execute(F step) const {
    if (!handoff_->keep(step)) strand_.execute(std::move(step));
  }

  friend bool operator==(const HandoffExecutor& a, const HandoffExecutor& b) noexcept {
    return a.handoff_ == b.handoff_ && a.strand_ == b.strand_;
  }

 private:
  std::shared_ptr<Handoff> handoff_;
  Executor strand_;
};

}  // namespace runtime
