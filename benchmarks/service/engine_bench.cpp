// The scripted engine's own work on each turn of a whole interview, without HTTP: the prompt
// read back, the turn decided and worded, the rows written up; and the plan.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "interview/interview.hpp"
#include "service/scripted/plan.hpp"
#include "service/scripted/scripted.hpp"

namespace {

const std::vector<std::string> ANSWERS = {
    "A seed swap for the members of my allotment site, so we can trade what we have too much of",
    "The members of my allotment site, most of them over sixty and not into technology at all",
    "Every spring I end up with packets of seeds I'll never use while others buy the same ones",
    "Friendly and calm, with big clear buttons that work with cold muddy hands in the shed",
    "Android phones and a web page for the committee",
    "A member can list seeds with a photo, another member can claim them, and the committee sees "
    "every swap",
    "No, that's everything.",
    "That's right."};

// Every turn prompt of the interview, each with the answer just given, as the app sends them.
std::vector<std::string> turn_prompts() {
  service::scripted::Scripted engine;
  interview::Interview iv;
  iv.name = "Priya";
  iv.begin();
  std::vector<std::string> prompts = {iv.prompt()};
  const auto take = [&] {
    auto turn = interview::read_turn(iv.stage, engine.turn({"m", "s", prompts.back()}).value());
    iv.apply(*turn);
  };
  take();
  for (const auto& answer : ANSWERS) {
    iv.record_answer(answer);
    prompts.push_back(iv.prompt());
    take();
  }
  return prompts;
}

void EngineTurn(benchmark::State& state) {
  const auto prompts = turn_prompts();
  const auto& prompt = prompts[static_cast<std::size_t>(state.range(0))];
  service::scripted::Scripted engine;
  for (auto _ : state) benchmark::DoNotOptimize(engine.turn({"m", "s", prompt}));
  state.SetLabel("turn " + std::to_string(state.range(0)) + ", prompt " +
                 std::to_string(prompt.size()) + " bytes");
}
BENCHMARK(EngineTurn)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

// A long answer, so the row and title work on the most text the app sends in a turn.
void EngineLongAnswer(benchmark::State& state) {
  service::scripted::Scripted engine;
  interview::Interview iv;
  iv.begin();
  iv.transcript.push_back({interview::Speaker::Orrin, "What's the app you have in mind?"});
  iv.asked = {"idea"};
  std::string answer;
  while (answer.size() < 8000)
    answer += "I want to build a tool that sorts my freelance income, and ";
  iv.record_answer(answer);
  const auto prompt = iv.prompt();
  for (auto _ : state) benchmark::DoNotOptimize(engine.turn({"m", "s", prompt}));
}
BENCHMARK(EngineLongAnswer)->Unit(benchmark::kMicrosecond);

// The plan from the summary the interview above agreed.
void EnginePlan(benchmark::State& state) {
  service::scripted::Scripted engine;
  interview::Interview iv;
  iv.begin();
  std::string prompt = iv.prompt();
  for (const auto& answer : ANSWERS) {
    auto turn = interview::read_turn(iv.stage, engine.turn({"m", "s", prompt}).value());
    iv.apply(*turn);
    iv.record_answer(answer);
    prompt = iv.prompt();
  }
  const auto& summary = iv.summary;
  for (auto _ : state) benchmark::DoNotOptimize(service::scripted::write_plan(summary));
}
BENCHMARK(EnginePlan)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
