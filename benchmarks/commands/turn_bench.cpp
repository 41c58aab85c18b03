// The app's own work in one turn (prompt, checks, reading the answer, apply), without the service.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "interview/turn.hpp"

namespace {

using interview::Interview;
using interview::Speaker;
using interview::Turn;

// Builds an interview of a chosen length and times one more turn on it with a ready answer. Each
// iteration copies the prepared interview, records an answer and runs take_turn to its end on a
// local io_context, where the ask callback hands back ANSWER instead of calling out. The
// transcript starts with 1 + 2 * turns entries, so the arguments 10, 50 and 200 give 21, 101 and
// 401, which shows how the cost grows with length.
Interview interview_of(int turns) {
  Interview interview;
  interview.started = true;
  interview.name = "Ada";
  interview.summary = {.title = "Tide log",
                       .idea = "a tide log that keeps the day's tides and notes together",
                       .audience = "weekend sailors on small boats",
                       .why = "paper logs get wet and lost",
                       .feel = "calm and quick, like a good chart",
                       .platform = "phones first, offline on the water",
                       .done = "a week of logs kept without paper"};
  interview.suggestions = {"offline maps", "tide alarms"};
  interview.asked = {interview::TOPICS.begin(), interview::TOPICS.end()};
  interview.transcript.push_back(
      {Speaker::Orrin, "Hi Ada, I'm Orrin. What would you like to build?"});
  for (int i = 0; i < turns; ++i) {
    interview.transcript.push_back(
        {Speaker::Person, "We mostly sail on Saturdays and I write the tides down by hand " +
                              std::to_string(i) + " times, which is slow when the boat moves."});
    interview.transcript.push_back(
        {Speaker::Orrin, "I've noted that you write the tides down by hand on Saturday number " +
                             std::to_string(i) +
                             ", and that the boat moving makes it slow. Next I'll look at how "
                             "the log should feel when you open it on deck."});
  }
  return interview;
}

// The service's answer, already received: only reading it is left.
const nlohmann::json ANSWER = interview::to_json(Turn{
    .reply = "That makes the deck the place to design for. What would make the first week feel "
             "like a win for you?",
    .summary = interview_of(0).summary,
    .suggestions = {"offline maps", "tide alarms"},
    .stage = interview::Stage::interviewing,
    .asks = "done"});

// The prompt comes by value, so the coroutine's frame owns it. ANSWER is const and is copied out
// on each call, inside the timed part.
runtime::Task<preview::Result<nlohmann::json>> answered(std::string prompt) {
  benchmark::DoNotOptimize(prompt.data());
  co_return ANSWER;
}

void one_turn(benchmark::State& state) {
  const Interview start = interview_of(static_cast<int>(state.range(0)));
  boost::asio::io_context context;
  std::size_t requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // record_answer and take_turn work on this copy, so each iteration starts from the same
    // length. Copying is kept off the clock.
    Interview interview = start;
    state.ResumeTiming();
    interview.record_answer("Keeping the log for a whole week without paper.");
    const interview::AskTurn ask = [&](std::string prompt) {
      ++requests;
      return answered(std::move(prompt));
    };
    bool ok = false;
    boost::asio::co_spawn(
        context, interview::take_turn(interview, ask),
        [&](std::exception_ptr, preview::Result<Turn> turn) { ok = turn.has_value(); });
    context.run();
    // run() returns when no work is left, and that leaves the context stopped. Without restart()
    // the next iteration's run() would return at once and ok would stay false.
    context.restart();
    if (!ok) state.SkipWithError("the turn failed");
  }
  state.counters["requests/turn"] =
      benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
}

BENCHMARK(one_turn)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
