#include "runtime/async_mutex.hpp"

#include <algorithm>

namespace runtime {

AsyncMutex::~AsyncMutex() {
  // Waiters still queued belong to tasks that are being dropped; drop them outside the lock.
  std::list<std::shared_ptr<Waiter>> left;
  {
    std::lock_guard guard(state_);
    left.swap(queue_);
  }
}

std::optional<AsyncMutex::Lock> AsyncMutex::try_lock() {
  std::lock_guard guard(state_);
  if (held_) return std::nullopt;
  held_ = true;
  return Lock(this);
}

std::size_t AsyncMutex::waiting() {
  std::lock_guard guard(state_);
  return queue_.size();
}

void AsyncMutex::enqueue(std::shared_ptr<Waiter> waiter) {
  {
    std::lock_guard guard(state_);
    if (held_) {
      queue_.push_back(std::move(waiter));
      return;
    }
    held_ = true;
  }
  waiter->complete({}, Lock(this));
}

void AsyncMutex::withdraw(const std::shared_ptr<Waiter>& waiter) {
  {
    std::lock_guard guard(state_);
    auto at = std::find(queue_.begin(), queue_.end(), waiter);
    // Already granted: the lock is on its way and the waiter will release it.
    if (at == queue_.end()) return;
    queue_.erase(at);
  }
  waiter->complete(boost::asio::error::operation_aborted, Lock());
}

void AsyncMutex::unlock() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard guard(state_);
    if (queue_.empty()) {
      held_ = false;
      return;
    }
    // Handed over directly, still held: nobody can slip in ahead of the queue.
    next = std::move(queue_.front());
    queue_.pop_front();
  }
  next->complete({}, Lock(this));
}

}  // namespace runtime
