// A whole 10-answer interview through preview-headless against a loopback service that answers at
// once, against the same number of bare curl runs; prints the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "headless/client.hpp"
#include "interview/interview.hpp"
#include "preview/server/interviewer.hpp"
#include "preview/server/server.hpp"
#include "runtime/child.hpp"
#include "runtime/runtime.hpp"
#include "support/http_server.hpp"
#include "support/stand_in.hpp"

namespace {

constexpr int ANSWERS = 10;
constexpr int REQUESTS = ANSWERS + 1;  // and the opening turn

double headless_ms = 0;
double curl_ms = 0;
// The first run of each, before the program's files are in the page cache from this run.
double headless_first_ms = 0;
double curl_first_ms = 0;
double first_line_ms = 0;

test_support::CannedReply turn_answer() {
  const interview::Turn turn{.reply = "Noted, thanks. I'll look at the next part after this.",
                             .summary = {},
                             .suggestions = {},
                             .stage = interview::Stage::interviewing,
                             .asks = ""};
  nlohmann::ordered_json body = {{"status", "ok"}, {"turn", interview::to_json(turn)}};
  return {.body = body.dump()};
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

void interview_through_headless(benchmark::State& state) {
  test_support::TestServer service;
  service.otherwise(turn_answer());
  double total = 0;
  for (auto _ : state) {
    test_support::TempDir folder;
    const auto started = std::chrono::steady_clock::now();
    headless_client::Client client(
        HEADLESS_PATH, {"--service", service.base(), "--folder", folder.path().string()});
    client.send(R"({"id":0,"cmd":"set_name","args":{"name":"Ada"}})");
    client.line();
    client.send(R"({"id":1,"cmd":"start_interview","args":{}})");
    client.line();
    for (int i = 0; i < ANSWERS; ++i) {
      client.send(R"({"id":2,"cmd":"send_answer","args":{"text":"Answer number )" +
                  std::to_string(i) + R"(."}})");
      auto line = client.line();
      if (!line || line->find("\"ok\"") == std::string::npos) {
        state.SkipWithError("a turn failed");
        break;
      }
    }
    if (client.finish() != 0) state.SkipWithError("preview-headless failed");
    if (total == 0) headless_first_ms = elapsed_ms(started);
    total += elapsed_ms(started);
  }
  headless_ms = total / static_cast<double>(state.iterations());
}

void bare_curl(benchmark::State& state) {
  test_support::TestServer service;
  service.otherwise(turn_answer());
  runtime::Runtime runtime(2);
  interview::Interview interview;
  interview.started = true;
  auto server = preview::server::Server::make(service.base());
  preview::server::Interviewer interviewer(*server, std::string(32, 'a'), std::string(32, 'b'));
  const std::string body = interviewer.request(interview.prompt()).dump();
  const auto args =
      preview::server::curl_arguments(service.base() + "/v1/interview", std::chrono::seconds(120));
  double total = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < REQUESTS; ++i) {
      auto ran = runtime::block_on(
          runtime, runtime::run_child(std::string(preview::server::CURL), args, body));
      if (!ran || ran->code != 0) state.SkipWithError("curl failed");
    }
    if (total == 0) curl_first_ms = elapsed_ms(started);
    total += elapsed_ms(started);
  }
  curl_ms = total / static_cast<double>(state.iterations());
}

// From starting preview-headless to its first settled line: what the front end costs before any
// command's own work.
void first_settled_line(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    test_support::TempDir folder;
    const auto started = std::chrono::steady_clock::now();
    headless_client::Client client(
        HEADLESS_PATH, {"--service", "http://127.0.0.1:9", "--folder", folder.path().string()});
    client.send(R"({"id":0,"cmd":"set_name","args":{"name":"Ada"}})");
    if (!client.line()) state.SkipWithError("no settled line");
    total += elapsed_ms(started);
    client.finish();
  }
  first_line_ms = total / static_cast<double>(state.iterations());
}

BENCHMARK(interview_through_headless)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bare_curl)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(first_settled_line)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (curl_ms > 0) {
    std::printf(
        "10-answer interview: %.1f ms through preview-headless, %.1f ms for %d bare curl "
        "runs, ratio %.3f (target at most 1.2)\n",
        headless_ms, curl_ms, REQUESTS, headless_ms / curl_ms);
    std::printf("first run of each: %.1f ms against %.1f ms, ratio %.3f\n", headless_first_ms,
                curl_first_ms, headless_first_ms / curl_first_ms);
  }
  if (first_line_ms > 0) {
    std::printf("start to the first settled line: %.1f ms (mean of 20)\n", first_line_ms);
  }
  return 0;
}
