#include <thread>

#include <gtest/gtest.h>

#include "preview/plan_doc/worker.hpp"
#include "runtime/runtime.hpp"

namespace {

TEST(OnWorker, RunsOffTheRuntimeThreadsAndHandsBackTheResult) {
  runtime::Runtime rt(2);
  const auto caller = std::this_thread::get_id();
  auto task = []() -> runtime::Task<std::pair<std::thread::id, std::thread::id>> {
    const auto task_thread = std::this_thread::get_id();
    auto worker = co_await preview::plan_doc::on_worker([] { return std::this_thread::get_id(); });
    co_return std::pair{task_thread, worker.value()};
  };
  const auto [task_thread, worker_thread] = runtime::block_on(rt, task());
  EXPECT_NE(worker_thread, task_thread);
  EXPECT_NE(worker_thread, caller);
}

TEST(OnWorker, ManyAtOnce) {
  runtime::Runtime rt(2);
  auto task = []() -> runtime::Task<int> {
    int sum = 0;
    for (int i = 0; i < 50; ++i) {
      auto got = co_await preview::plan_doc::on_worker([i] { return i; });
      sum += got.value();
    }
    co_return sum;
  };
  EXPECT_EQ(runtime::block_on(rt, task()), 49 * 50 / 2);
}

}  // namespace
