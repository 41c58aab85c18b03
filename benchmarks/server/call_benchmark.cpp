// Server::call against running the same curl command directly, to a loopback server that
// answers at once; prints the ratio of the two.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include <benchmark/benchmark.h>

#include "preview/server/server.hpp"
#include "runtime/runtime.hpp"
#include "support/http_server.hpp"

// Times one POST of the same body to a loopback server in two ways: through Server::call on a
// runtime, and through a curl child spawned by hand with the arguments that curl_arguments gives.
// Two benchmarks time each way alone, and a third alternates them within every iteration. That
// third one leaves its quotient in ratio, which main prints after the benchmarks have run.
extern char** environ;

namespace {

using namespace std::chrono_literals;

const nlohmann::json BODY = {
    {"macId", "0123456789abcdef0123456789abcdef"},
    {"messages", {{{"content", std::string(2000, 'x')}, {"role", "user"}}}},
    {"sessionId", "fedcba9876543210fedcba9876543210"}};

// Made on first use and kept until the program exits, so all the benchmarks talk to the same
// server on the same address.
test_support::TestServer& service() {
  static test_support::TestServer server;
  return server;
}

// The plainest way to run curl: posix_spawn, write the body, read to the end, waitpid.
std::string curl_directly(const std::vector<std::string>& args, const std::string& input) {
  int in[2], out[2];
  // Close-on-exec keeps the parent's ends out of curl: if curl inherited in[1], it would hold its
  // own input open and never see the end of it. The dup2 copies on 0 and 1 do not carry the flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The pointers lead into args, which must stay unchanged until posix_spawn returns.
  std::vector<char*> argv{const_cast<char*>("/usr/bin/curl")};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (::posix_spawn(&pid, "/usr/bin/curl", &actions, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("spawn");
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // curl reads the whole body before it connects, so writing first cannot deadlock.
  if (::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("write");
  }
  ::close(in[1]);
  std::string output;
  char buffer[16384];
  // read() gives 0 only when no write end is left open, which is why the parent has closed its own
  // out[1] by now.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  ::close(out[0]);
  int status;
  ::waitpid(pid, &status, 0);
  return output;
}

void direct_curl(benchmark::State& state) {
  auto args = preview::server::curl_arguments(service().base() + "/v1/interview", 120s);
  std::string input = BODY.dump();
  for (auto _ : state) {
    std::string output = curl_directly(args, input);
    // The status is expected on a line of its own after the body, so the end of the output tells
    // whether the request succeeded.
    if (!output.ends_with("\n200")) state.SkipWithError("curl did not get 200");
    benchmark::DoNotOptimize(output);
  }
}

void server_call(benchmark::State& state) {
  runtime::Runtime rt(4);
  auto server = preview::server::Server::make(service().base());
  for (auto _ : state) {
    auto reply = runtime::block_on(rt, server->call("/v1/interview", BODY, 120s));
    if (!reply || reply->status != 200) state.SkipWithError("the call failed");
    benchmark::DoNotOptimize(reply);
  }
}

// Both in turns, so that a machine busy with other work slows them alike; the ratio is the
// figure that matters.
double ratio = 0;
void both_in_turns(benchmark::State& state) {
  // Made once outside the loop, so starting the runtime's threads is not counted as part of a
  // call.
  runtime::Runtime rt(4);
  auto server = preview::server::Server::make(service().base());
  auto args = preview::server::curl_arguments(service().base() + "/v1/interview", 120s);
  std::string input = BODY.dump();
  std::chrono::steady_clock::duration direct{}, call{};
  bool call_first = false;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      auto started = std::chrono::steady_clock::now();
      // With call_first false, turn 0 compares true with false and runs curl directly, and turn 1
      // compares false with false and runs the call. With call_first true the order is reversed.
      if ((turn == 0) == call_first) {
        auto reply = runtime::block_on(rt, server->call("/v1/interview", BODY, 120s));
        if (!reply || reply->status != 200) state.SkipWithError("the call failed");
        call += std::chrono::steady_clock::now() - started;
      } else {
        if (!curl_directly(args, input).ends_with("\n200")) state.SkipWithError("curl failed");
        direct += std::chrono::steady_clock::now() - started;
      }
    }
    call_first = !call_first;
  }
  auto ms = [&](auto total) {
    return std::chrono::duration<double, std::milli>(total).count() /
           static_cast<double>(state.iterations());
  };
  state.counters["direct_ms"] = ms(direct);
  state.counters["call_ms"] = ms(call);
  // Both means are over the same iterations. The library may run this function several times while
  // it looks for an iteration count, and the last run's value stays.
  ratio = ms(call) / ms(direct);
  state.counters["ratio"] = ratio;
}

// Wall time, because the work is mostly waiting for a child whose CPU time is not counted in this
// thread's.
BENCHMARK(direct_curl)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(server_call)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(both_in_turns)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Still 0 when a filter left out both_in_turns.
  if (ratio > 0) std::printf("Server::call / direct curl = %.3f (target: at most 1.10)\n", ratio);
  return 0;
}
