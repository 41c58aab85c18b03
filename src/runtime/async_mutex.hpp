// An asynchronous lock whose waiters are served in arrival order, and a value guarded by one.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/error_code.hpp>

#include "runtime/task.hpp"

namespace runtime {

class AsyncMutex {
 public:
  // Holding one is holding the lock; it is released when the Lock goes, on every path.
  class Lock {
   public:
    Lock() = default;
    Lock(Lock&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Lock& operator=(Lock&& other) noexcept {
      if (this != &other) {
        release();
        mutex_ = std::exchange(other.mutex_, nullptr);
      }
      return *this;
    }
    ~Lock() { release(); }

    explicit operator bool() const { return mutex_ != nullptr; }
    void release() {
      if (mutex_) std::exchange(mutex_, nullptr)->unlock();
    }

   private:
    friend class AsyncMutex;
    explicit Lock(AsyncMutex* mutex) : mutex_(mutex) {}
    AsyncMutex* mutex_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;
  ~AsyncMutex();

  // Waits without holding a thread. A cancelled wait leaves the queue and throws
  // boost::system::system_error (operation_aborted), as every cancelled Asio wait does.
  Task<Lock> lock();

  // The lock at once, or none when it is held or others are waiting for it.
  std::optional<Lock> try_lock();

  // How many tasks are queued for the lock right now.
  std::size_t waiting();

 private:
  struct Waiter {
    virtual ~Waiter() = default;
    // Hands the outcome to the waiting task on its own executor; called once.
    virtual void complete(boost::system::error_code error, Lock lock) = 0;
  };

  template <class Handler>
  struct WaiterFor final : Waiter {
    explicit WaiterFor(Handler h) : handler(std::move(h)) {}
    void complete(boost::system::error_code error, Lock lock) override {
      auto executor = boost::asio::get_associated_executor(handler);
      // Posted, never run inline: the unlocking task must not resume the next holder itself.
      boost::asio::post(executor, [h = std::move(handler), error, l = std::move(lock)]() mutable {
        std::move(h)(error, std::move(l));
      });
    }
    Handler handler;
  };

  struct Withdraw {
    AsyncMutex* mutex;
    std::weak_ptr<Waiter> waiter;
    void operator()(boost::asio::cancellation_type type) const {
      if ((type &
           (boost::asio::cancellation_type::terminal | boost::asio::cancellation_type::partial |
            boost::asio::cancellation_type::total)) == boost::asio::cancellation_type::none) {
        return;
      }
      if (auto w = waiter.lock()) mutex->withdraw(w);
    }
  };

  struct Initiate {
    AsyncMutex* mutex;
    template <class Handler>
    void operator()(Handler&& handler) const {
      auto slot = boost::asio::get_associated_cancellation_slot(handler);
      auto waiter =
          std::make_shared<WaiterFor<std::decay_t<Handler>>>(std::forward<Handler>(handler));
      if (slot.is_connected()) slot.template emplace<Withdraw>(Withdraw{mutex, waiter});
      mutex->enqueue(std::move(waiter));
    }
  };

  void enqueue(std::shared_ptr<Waiter> waiter);
  void withdraw(const std::shared_ptr<Waiter>& waiter);
  void unlock();

  std::mutex state_;
  bool held_ = false;
  std::list<std::shared_ptr<Waiter>> queue_;
};

inline Task<AsyncMutex::Lock> AsyncMutex::lock() {
  std::optional<Lock> quick = try_lock();
  if (quick) co_return std::move(*quick);
  Lock waited = co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&,
                                                     void(boost::system::error_code, Lock)>(
      Initiate{this}, boost::asio::use_awaitable);
  co_return waited;
}

// A value that is only reached through its own AsyncMutex.
template <class T>
class Guarded {
 public:
  // The value while the lock is held; both go together.
  class Access {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class Guarded;
    Access(AsyncMutex::Lock lock, T* value) : lock_(std::move(lock)), value_(value) {}
    AsyncMutex::Lock lock_;
    T* value_;
  };

  Guarded() = default;
  explicit Guarded(T initial) : value_(std::move(initial)) {}

  Task<Access> lock() {
    AsyncMutex::Lock held = co_await mutex_.lock();
    co_return Access(std::move(held), &value_);
  }

 private:
  AsyncMutex mutex_;
  T value_{};
};

}  // namespace runtime
