#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/async_mutex.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/runtime.hpp"
#include "runtime/timer.hpp"

namespace {

using namespace std::chrono_literals;

template <class Predicate>
bool eventually(Predicate predicate) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

runtime::Task<void> take_and_record(runtime::AsyncMutex& mutex, int who, std::mutex& m,
                                    std::vector<int>& order) {
  auto lock = co_await mutex.lock();
  std::lock_guard guard(m);
  order.push_back(who);
}

TEST(RuntimeMutex, WaitersGetTheLockInArrivalOrderWithoutHoldingThreads) {
  runtime::Runtime rt(2);
  runtime::AsyncMutex mutex;
  auto holder = mutex.try_lock();
  ASSERT_TRUE(holder.has_value());

  constexpr int waiters = 32;  // far more than the runtime's two threads
  std::mutex m;
  std::vector<int> order;
  std::atomic<int> done = 0;
  for (int i = 0; i < waiters; ++i) {
    runtime::spawn(rt, take_and_record(mutex, i, m, order), [&] { ++done; });
    ASSERT_TRUE(eventually([&] { return mutex.waiting() == static_cast<std::size_t>(i + 1); }));
  }
  // Every waiter is parked, yet the runtime still runs other work.
  EXPECT_EQ(runtime::block_on(rt, []() -> runtime::Task<int> { co_return 5; }()), 5);
  EXPECT_EQ(done.load(), 0);

  holder->release();
  ASSERT_TRUE(eventually([&] { return done.load() == waiters; }));
  std::vector<int> expected(waiters);
  for (int i = 0; i < waiters; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(mutex.try_lock().has_value());
}

runtime::Task<void> hold_for(runtime::AsyncMutex& mutex, std::chrono::milliseconds time) {
  auto lock = co_await mutex.lock();
  co_await runtime::sleep(time);
}

TEST(RuntimeMutex, CancelledHolderAndCancelledWaiterBothLetGo) {
  runtime::Runtime rt(2);
  runtime::AsyncMutex mutex;

  // A holder cancelled in the middle of its work releases the lock as it unwinds.
  bool finished = runtime::block_on(rt, runtime::with_timeout(hold_for(mutex, 10s), 50ms));
  EXPECT_FALSE(finished);
  EXPECT_TRUE(mutex.try_lock().has_value());

  // A waiter that gives up leaves the queue; the next one in line still gets the lock.
  auto holder = mutex.try_lock();
  ASSERT_TRUE(holder.has_value());
  std::atomic<bool> gave_up = false, second = false;
  runtime::spawn(rt, runtime::with_timeout(hold_for(mutex, 0ms), 50ms),
                 [&](bool in_time) { gave_up = !in_time; });
  ASSERT_TRUE(eventually([&] { return gave_up.load(); }));
  EXPECT_EQ(mutex.waiting(), 0u);
  runtime::spawn(rt, hold_for(mutex, 0ms), [&] { second = true; });
  ASSERT_TRUE(eventually([&] { return mutex.waiting() == 1; }));
  holder->release();
  EXPECT_TRUE(eventually([&] { return second.load(); }));
  EXPECT_TRUE(eventually([&] { return mutex.try_lock().has_value(); }));
}

runtime::Task<int> add_one(runtime::Guarded<int>& value) {
  auto access = co_await value.lock();
  int seen = *access;
  co_await runtime::sleep(0ms);  // give others every chance to interleave
  *access = seen + 1;
  co_return seen;
}

TEST(RuntimeGuarded, ConcurrentUpdatesNeverInterleave) {
  runtime::Runtime rt(8);
  runtime::Guarded<int> value(0);
  constexpr int tasks = 200;
  std::atomic<int> done = 0;
  for (int i = 0; i < tasks; ++i) runtime::spawn(rt, add_one(value), [&](int) { ++done; });
  ASSERT_TRUE(eventually([&] { return done.load() == tasks; }));
  int final_value = runtime::block_on(rt, add_one(value));
  EXPECT_EQ(final_value, tasks);
}

runtime::Task<std::optional<std::string>> receive(runtime::Receiver<std::string> receiver) {
  co_return co_await receiver.receive();
}

TEST(RuntimeOneShot, ValueFromAnotherThreadAndNothingFromADroppedSender) {
  runtime::Runtime rt(2);
  auto executor = rt.task_executor();
  {
    auto [sender, receiver] = runtime::oneshot<std::string>(executor);
    std::thread other([s = std::move(sender)]() mutable { EXPECT_TRUE(s.send("picture")); });
    EXPECT_EQ(runtime::block_on(rt, receive(std::move(receiver))), "picture");
    other.join();
  }
  {
    auto [sender, receiver] = runtime::oneshot<std::string>(executor);
    std::thread other([s = std::move(sender)]() mutable { (void)s; });
    other.join();
    EXPECT_EQ(runtime::block_on(rt, receive(std::move(receiver))), std::nullopt);
  }
}

runtime::Task<std::optional<std::string>> receive_for(runtime::Receiver<std::string> receiver,
                                                      std::chrono::milliseconds wait) {
  auto got = co_await runtime::with_timeout(receiver.receive(), wait);
  co_return got ? *got : std::nullopt;
}

TEST(RuntimeOneShot, CancelledWaitEndsWithNothingAndALateSendGoesNowhere) {
  runtime::Runtime rt(2);
  auto [sender, receiver] = runtime::oneshot<std::string>(rt.task_executor());
  EXPECT_EQ(runtime::block_on(rt, receive_for(std::move(receiver), 20ms)), std::nullopt);
  EXPECT_TRUE(sender.send("late"));
}

// A worker thread, or the window's thread, may outlive the runtime: its send, or its drop, must
// touch nothing of the runtime, whether a task was waiting or had not yet asked.
TEST(RuntimeOneShot, SendersThatOutliveTheRuntimeTouchNothingOfIt) {
  std::vector<runtime::Sender<std::string>> kept;
  std::atomic<int> waiting = 0;
  {
    runtime::Runtime rt(2);
    for (int i = 0; i < 4; ++i) {
      auto [sender, receiver] = runtime::oneshot<std::string>(rt.task_executor());
      kept.push_back(std::move(sender));
      if (i % 2 == 0) {
        auto wait = [](runtime::Receiver<std::string> r,
                       std::atomic<int>& count) -> runtime::Task<void> {
          ++count;
          co_await r.receive();
        };
        runtime::spawn(rt, wait(std::move(receiver), waiting), [] {});
      }
    }
    ASSERT_TRUE(eventually([&] { return waiting.load() == 2; }));
    std::this_thread::sleep_for(20ms);
  }
  std::thread late([&] {
    EXPECT_FALSE(kept[0].send("after the end"));
    EXPECT_FALSE(kept[1].send("after the end"));
    kept.clear();
  });
  late.join();
}

runtime::Task<int> after(std::chrono::milliseconds time, int value) {
  co_await runtime::sleep(time);
  co_return value;
}

runtime::Task<int> fails() {
  co_await runtime::sleep(0ms);
  throw std::runtime_error("broken");
}

TEST(RuntimeTimer, WithTimeoutKeepsResultsGivesUpOnSlowTasksAndPassesFailuresOn) {
  runtime::Runtime rt(2);
  EXPECT_EQ(runtime::block_on(rt, runtime::with_timeout(after(0ms, 7), 5s)), 7);
  EXPECT_EQ(runtime::block_on(rt, runtime::with_timeout(after(10s, 7), 50ms)), std::nullopt);
  EXPECT_THROW(runtime::block_on(rt, runtime::with_timeout(fails(), 5s)), std::runtime_error);
}

// Where each step of a task ran, and a plain count that only the task's own steps touch.
struct Steps {
  std::thread::id started, resumed;
  int count = 0;
};

runtime::Task<int> count_around(runtime::AsyncMutex& mutex, Steps& steps) {
  steps.started = std::this_thread::get_id();
  ++steps.count;
  co_await mutex.lock();  // the wait is the point: the lock goes at once
  co_await runtime::sleep(0ms);
  steps.resumed = std::this_thread::get_id();
  co_return ++steps.count;
}

TEST(RuntimeSpawnHere, RunsOnTheCallerUntilTheTaskWaitsThenOnTheRuntime) {
  runtime::Runtime rt(2);
  const auto caller = std::this_thread::get_id();

  // A task that ends without waiting is done before spawn_here returns, on the caller.
  std::optional<std::thread::id> done_on;
  runtime::spawn_here(
      rt, []() -> runtime::Task<int> { co_return 7; }(),
      [&](int n) { done_on = n == 7 ? std::this_thread::get_id() : std::thread::id(); });
  EXPECT_EQ(done_on, caller);

  // Many tasks that wait on a lock held here: each goes on after it without its two halves ever
  // running side by side (the sanitizer build watches the plain counts).
  runtime::AsyncMutex mutex;
  auto holder = mutex.try_lock();
  ASSERT_TRUE(holder.has_value());
  constexpr int TASKS = 64;
  std::vector<Steps> steps(TASKS);
  std::atomic<int> done = 0;
  for (auto& each : steps) {
    runtime::spawn_here(rt, count_around(mutex, each), [&](int n) { done += n == 2; });
  }
  EXPECT_EQ(done.load(), 0);
  EXPECT_EQ(mutex.waiting(), static_cast<std::size_t>(TASKS));
  holder->release();
  ASSERT_TRUE(eventually([&] { return done.load() == TASKS; }));
  for (const auto& each : steps) {
    EXPECT_EQ(each.started, caller);
    EXPECT_NE(each.resumed, caller);
  }
}

}  // namespace
