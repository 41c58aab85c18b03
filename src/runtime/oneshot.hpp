// A one-shot channel: one value sent from any thread to one waiting task.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

#include "runtime/task.hpp"

namespace runtime {

namespace detail {
template <class T>
using OneShotChannel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code,
                                                                          std::optional<T>)>;
}

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&&) noexcept = default;
  // A sender dropped without sending tells the receiver that nothing will come.
  ~Sender() {
    if (channel_) channel_->close();
  }

  // Thread-safe; the first send wins and later ones are refused.
  bool send(T value) {
    if (!channel_) return false;
    // Not closed after sending: closing would discard the buffered value.
    auto channel = std::move(channel_);
    return channel->try_send(boost::system::error_code{}, std::optional<T>(std::move(value)));
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> oneshot(const Executor&);
  explicit Sender(std::shared_ptr<detail::OneShotChannel<T>> channel)
      : channel_(std::move(channel)) {}
  std::shared_ptr<detail::OneShotChannel<T>> channel_;
};

template <class T>
class Receiver {
 public:
  // The value, or none when the sender went away without sending.
  Task<std::optional<T>> receive() {
    auto got = co_await channel_->async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (std::get<0>(got)) co_return std::nullopt;
    co_return std::move(std::get<1>(got));
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> oneshot(const Executor&);
  explicit Receiver(std::shared_ptr<detail::OneShotChannel<T>> channel)
      : channel_(std::move(channel)) {}
  std::shared_ptr<detail::OneShotChannel<T>> channel_;
};

// A connected pair; the receiver's task resumes on the given executor.
template <class T>
std::pair<Sender<T>, Receiver<T>> oneshot(const Executor& executor) {
  auto channel = std::make_shared<detail::OneShotChannel<T>>(executor, 1);
  return {Sender<T>(channel), Receiver<T>(channel)};
}

}  // namespace runtime
