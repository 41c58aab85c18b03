// Children started and reaped per second, eight at a time.
#include <latch>

#include <benchmark/benchmark.h>

#include "runtime/child.hpp"
#include "runtime/runtime.hpp"

namespace {

// Times batches of 64 short-lived children: eight tasks on one runtime each run eight in a row and
// count those that exit with 0.
runtime::Task<int> run_in_turn(int children) {
  int good = 0;
  for (int i = 0; i < children; ++i) {
    auto done = co_await runtime::run_child("/bin/true", {}, "");
    if (done && done->code == 0) ++good;
  }
  co_return good;
}

void children_eight_at_a_time(benchmark::State& state) {
  constexpr int at_once = 8, each = 8;
  runtime::Runtime rt(8);
  std::int64_t reaped = 0;
  for (auto _ : state) {
    std::latch finished(at_once);
    std::atomic<int> good = 0;
    for (int i = 0; i < at_once; ++i) {
      runtime::spawn(rt, run_in_turn(each), [&](int n) {
        // Add before counting down: wait() lets the benchmark read good as soon as the eighth task
        // has counted down, and good and the latch live only for this iteration.
        good += n;
        finished.count_down();
      });
    }
    finished.wait();
    if (good != at_once * each) state.SkipWithError("a child failed");
    reaped += good;
  }
  state.SetItemsProcessed(reaped);
  state.counters["children/s"] =
      benchmark::Counter(static_cast<double>(reaped), benchmark::Counter::kIsRate);
}

BENCHMARK(children_eight_at_a_time)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
