// A whole 10-answer interview through preview-headless against a loopback service that answers at
// once, against the same number of bare curl runs; prints the ratio of the two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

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
constexpr double TARGET = 1.05;

double headless_ms = 0;
double curl_ms = 0;
// The first run of each, before the program's files are in the page cache from this run.
double headless_first_ms = 0;
double curl_first_ms = 0;
double first_line_ms = 0;
// Each headless interview over the bare curls run right beside it, so that both meet the same
// machine: a build starting or ending elsewhere moves both, not one.
std::vector<double> paired_ratios;
std::vector<double> paired_extra_ms;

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

// The value a fraction of the way through the sorted values, between neighbours.
double quantile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const double at = fraction * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(at);
  const std::size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

std::string answer_line(int i) {
  return R"({"id":2,"cmd":"send_answer","args":{"text":"Answer number )" + std::to_string(i) +
         R"(."}})";
}

// A whole interview from starting preview-headless to its exit, in steps: before each step,
// between(step) runs and is not counted. Steps are the start with set_name, the opening turn,
// each answer, and the end. None when a step failed.
template <class Between>
std::optional<double> headless_interview(const test_support::TestServer& service, Between between) {
  test_support::TempDir folder;
  double took = 0;
  int step = 0;
  auto timed = [&](auto&& work) {
    between(step++);
    const auto started = std::chrono::steady_clock::now();
    const bool done = work();
    took += elapsed_ms(started);
    return done;
  };
  auto settled = [](const std::optional<std::string>& line) {
    return line && line->find("\"ok\"") != std::string::npos;
  };
  std::optional<headless_client::Client> client;
  const bool started = timed([&] {
    client.emplace(HEADLESS_PATH, std::vector<std::string>{"--service", service.base(), "--folder",
                                                           folder.path().string()});
    client->send(R"({"id":0,"cmd":"set_name","args":{"name":"Ada"}})");
    return settled(client->line());
  });
  if (!started) return std::nullopt;
  auto request = [&](const std::string& line) {
    return timed([&] {
      client->send(line);
      return settled(client->line());
    });
  };
  if (!request(R"({"id":1,"cmd":"start_interview","args":{}})")) return std::nullopt;
  for (int i = 0; i < ANSWERS; ++i) {
    if (!request(answer_line(i))) return std::nullopt;
  }
  if (!timed([&] { return client->finish() == 0; })) return std::nullopt;
  return took;
}

std::optional<double> headless_interview(const test_support::TestServer& service) {
  return headless_interview(service, [](int) {});
}

// The same number of requests as an interview makes, each a bare curl run.
class BareCurl {
 public:
  explicit BareCurl(const test_support::TestServer& service)
      : server_(preview::server::Server::make(service.base())),
        interviewer_(*server_, std::string(32, 'a'), std::string(32, 'b')),
        args_(preview::server::curl_arguments(service.base() + "/v1/interview",
                                              std::chrono::seconds(120))) {
    interview::Interview interview;
    interview.started = true;
    body_ = interviewer_.request(interview.prompt()).dump();
  }

  std::optional<double> interview() {
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < REQUESTS; ++i) {
      if (!request()) return std::nullopt;
    }
    return elapsed_ms(started);
  }

  // One request, in milliseconds.
  std::optional<double> request() {
    const auto started = std::chrono::steady_clock::now();
    auto ran = runtime::block_on(
        runtime_, runtime::run_child(std::string(preview::server::CURL), args_, body_));
    if (!ran || ran->code != 0) return std::nullopt;
    return elapsed_ms(started);
  }

 private:
  runtime::Runtime runtime_{2};
  preview::Result<preview::server::Server> server_;
  preview::server::Interviewer interviewer_;
  std::vector<std::string> args_;
  std::string body_;
};

// Runs run once an iteration; keeps the mean and the first run's figure.
template <class Run>
void time_runs(benchmark::State& state, Run run, double& mean, double& first) {
  double total = 0;
  for (auto _ : state) {
    auto took = run();
    if (!took) {
      state.SkipWithError("a run failed");
      break;
    }
    if (total == 0) first = *took;
    total += *took;
  }
  mean = total / static_cast<double>(state.iterations());
}

void interview_through_headless(benchmark::State& state) {
  test_support::TestServer service;
  service.otherwise(turn_answer());
  time_runs(
      state, [&] { return headless_interview(service); }, headless_ms, headless_first_ms);
}

void bare_curl(benchmark::State& state) {
  test_support::TestServer service;
  service.otherwise(turn_answer());
  BareCurl curl(service);
  time_runs(
      state, [&] { return curl.interview(); }, curl_ms, curl_first_ms);
}

// Both step by step, in turns: a bare curl run beside each of the interview's requests, before
// it or after it by turns, so that a build starting or ending elsewhere on the machine meets both
// alike. The interview's start and end count as in the whole run.
void headless_beside_curl(benchmark::State& state) {
  test_support::TestServer service;
  service.otherwise(turn_answer());
  BareCurl curl(service);
  int parity = 0;
  for (auto _ : state) {
    double bare = 0;
    bool failed = false;
    // Step 0 starts the tool and names the person, steps 1 to REQUESTS make the requests, and
    // the last one ends the tool: the curl run for request k goes before step k or k + 1.
    auto headless = headless_interview(service, [&](int step) {
      for (int k = 1; k <= REQUESTS; ++k) {
        if (k + (k + parity) % 2 != step) continue;
        auto took = curl.request();
        if (!took) failed = true;
        bare += took.value_or(0);
      }
    });
    parity ^= 1;
    if (!headless || failed) {
      state.SkipWithError("a run failed");
      break;
    }
    paired_ratios.push_back(*headless / bare);
    paired_extra_ms.push_back(*headless - bare);
  }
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
BENCHMARK(headless_beside_curl)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(first_settled_line)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (curl_ms > 0) {
    std::printf(
        "10-answer interview: %.1f ms through preview-headless, %.1f ms for %d bare curl "
        "runs, ratio %.3f (target at most %.2f)\n",
        headless_ms, curl_ms, REQUESTS, headless_ms / curl_ms, TARGET);
    std::printf("first run of each: %.1f ms against %.1f ms, ratio %.3f\n", headless_first_ms,
                curl_first_ms, headless_first_ms / curl_first_ms);
  }
  if (!paired_ratios.empty()) {
    std::printf(
        "side by side, request by request: median ratio %.3f over %zu interviews (middle half "
        "%.3f to %.3f; target at most %.2f), median %.1f ms more through preview-headless\n",
        quantile(paired_ratios, 0.5), paired_ratios.size(), quantile(paired_ratios, 0.25),
        quantile(paired_ratios, 0.75), TARGET, quantile(paired_extra_ms, 0.5));
  }
  if (first_line_ms > 0) {
    std::printf("start to the first settled line: %.1f ms (mean of 20)\n", first_line_ms);
  }
  return 0;
}
