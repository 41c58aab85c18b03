// A one-shot channel: one value sent from any thread to one waiting task.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/this_coro.hpp>

#include "runtime/task.hpp"

namespace runtime {

namespace detail {

// A channel's side that the runtime must be able to empty before it goes.
class Waiting {
 public:
  virtual ~Waiting() = default;
  // Drops the task waiting here, if any, without resuming it.
  virtual void drop() = 0;
};

// Whether the runtime of a channel still stands. A sender may live on a thread of its own (a
// worker, the window's thread) past the runtime's end; once the runtime has stopped, a send
// touches nothing of it: no executor, no handler, no service.
class Life {
 public:
  // Runs reach() while the runtime stands, under a lock that holds its end back meanwhile.
  template <class Reach>
  void while_alive(Reach&& reach) {
    std::lock_guard lock(mutex_);
    reach(alive_);
  }

  void watch(std::weak_ptr<Waiting> waiting) {
    std::lock_guard lock(mutex_);
    if (!alive_) return;
    // Channels long gone are forgotten now and then, so the list stays as long as the live ones.
    if (watched_.size() >= prune_at_) {
      std::erase_if(watched_, [](const auto& each) { return each.expired(); });
      prune_at_ = std::max<std::size_t>(PRUNE_FIRST, 2 * watched_.size());
    }
    watched_.push_back(std::move(waiting));
  }

  // Called once the runtime's threads have stopped: no send reaches it afterwards, and every
  // waiting task is dropped while the executors it holds still exist.
  void end() {
    std::vector<std::weak_ptr<Waiting>> watched;
    {
      std::lock_guard lock(mutex_);
      alive_ = false;
      watched.swap(watched_);
    }
    for (auto& each : watched)
      if (auto waiting = each.lock()) waiting->drop();
  }

 private:
  static constexpr std::size_t PRUNE_FIRST = 64;
  std::mutex mutex_;
  bool alive_ = true;
  std::vector<std::weak_ptr<Waiting>> watched_;
  std::size_t prune_at_ = PRUNE_FIRST;
};

// Ends the Life of an execution context when the context shuts down, after its threads.
class LifeService final : public boost::asio::execution_context::service {
 public:
  using key_type = LifeService;
  static inline boost::asio::execution_context::id id;

  explicit LifeService(boost::asio::execution_context& context)
      : boost::asio::execution_context::service(context) {}
  const std::shared_ptr<Life>& life() const { return life_; }

 private:
  void shutdown() override { life_->end(); }
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

template <class T>
class Slot final : public Waiting, public std::enable_shared_from_this<Slot<T>> {
 public:
  using Handler = boost::asio::any_completion_handler<void(std::optional<T>)>;
  // The waiting task's handler and the executor it resumes on.
  struct Waiter {
    Handler handler;
    Executor executor;
  };

  explicit Slot(std::shared_ptr<Life> life) : life_(std::move(life)) {}

  // Sends the value, or none when it is empty; false once something was sent or the runtime
  // has gone.
  bool deliver(std::optional<T> value) {
    bool delivered = false;
    life_->while_alive([&](bool alive) {
      std::lock_guard lock(mutex_);
      if (finished_) return;
      finished_ = true;
      // After the end a waiting handler is left for the runtime's own drop.
      if (!alive) return;
      delivered = true;
      if (waiting_) {
        resume(std::exchange(waiting_, std::nullopt).value(), std::move(value));
      } else {
        value_ = std::move(value);
      }
    });
    return delivered;
  }

  // Called on the receiving task's strand.
  void wait(Handler handler, Executor executor) {
    std::unique_lock lock(mutex_);
    if (finished_) {
      auto value = std::exchange(value_, std::nullopt);
      lock.unlock();
      resume(Waiter{std::move(handler), std::move(executor)}, std::move(value));
      return;
    }
    auto slot = boost::asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
      slot.assign([weak = this->weak_from_this()](boost::asio::cancellation_type) {
        if (auto self = weak.lock()) self->cancel();
      });
    }
    waiting_.emplace(Waiter{std::move(handler), std::move(executor)});
    lock.unlock();
    life_->watch(this->weak_from_this());
  }

  void drop() override {
    std::unique_lock lock(mutex_);
    if (!waiting_) return;
    Waiter gone = std::move(*waiting_);
    waiting_.reset();
    // Destroyed after the lock: the task's frame may hold senders of its own.
    lock.unlock();
  }

 private:
  // The waiting task asked to stop waiting: it resumes with none.
  void cancel() {
    life_->while_alive([&](bool alive) {
      std::lock_guard lock(mutex_);
      if (alive && waiting_) resume(std::exchange(waiting_, std::nullopt).value(), std::nullopt);
    });
  }

  // Never runs the handler here: it resumes on its own executor, which forgets the handler's
  // cancellation slot first.
  static void resume(Waiter waiter, std::optional<T> value) {
    auto executor = std::move(waiter.executor);
    boost::asio::post(executor,
                      [handler = std::move(waiter.handler), value = std::move(value)]() mutable {
                        boost::asio::get_associated_cancellation_slot(handler).clear();
                        std::move(handler)(std::move(value));
                      });
  }

  std::shared_ptr<Life> life_;
  std::mutex mutex_;
  bool finished_ = false;
  std::optional<T> value_;
  std::optional<Waiter> waiting_;
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      if (slot_) slot_->deliver(std::nullopt);
      slot_ = std::move(other.slot_);
    }
    return *this;
  }
  // A sender dropped without sending tells the receiver that nothing will come.
  ~Sender() {
    if (slot_) slot_->deliver(std::nullopt);
  }

  // Thread-safe; the first send wins and later ones are refused, as is any send once the
  // receiver's runtime has stopped.
  bool send(T value) {
    if (!slot_) return false;
    auto slot = std::move(slot_);
    return slot->deliver(std::optional<T>(std::move(value)));
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> oneshot(const Executor&);
  explicit Sender(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}
  std::shared_ptr<detail::Slot<T>> slot_;
};

template <class T>
class Receiver {
 public:
  // The value, or none when the sender went away without sending or the wait was cancelled.
  Task<std::optional<T>> receive() {
    Executor executor = co_await boost::asio::this_coro::executor;
    // Made before the co_await: GCC 12 mishandles temporaries inside a co_await expression.
    auto initiate = [slot = slot_, executor](auto handler) {
      slot->wait(std::move(handler), executor);
    };
    auto waiting =
        boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(std::optional<T>)>(
            std::move(initiate), boost::asio::use_awaitable);
    co_return co_await std::move(waiting);
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> oneshot(const Executor&);
  explicit Receiver(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}
  std::shared_ptr<detail::Slot<T>> slot_;
};

// A connected pair; the receiver's task resumes on its own executor, which must belong to the
// given executor's execution context.
template <class T>
std::pair<Sender<T>, Receiver<T>> oneshot(const Executor& executor) {
  auto& context = boost::asio::query(executor, boost::asio::execution::context);
  auto& life = boost::asio::use_service<detail::LifeService>(context);
  auto slot = std::make_shared<detail::Slot<T>>(life.life());
  return {Sender<T>(slot), Receiver<T>(slot)};
}

}  // namespace runtime
