// Requests per second and latency of /v1/interview with the scripted interviewer, 8 clients.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <httplib.h>

#include "interview/interview.hpp"
#include "service/http/front.hpp"
#include "service/scripted/scripted.hpp"
#include "service/store/store.hpp"
#include "support/stand_in.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Loads an in-process HTTP front with eight client threads that post the same interview prompt
// again and again for three seconds. main starts the front on its own thread over a temporary
// store, then calls measure twice, first with a new connection for each request and then with
// kept-alive ones. Each client notes its own latencies, which are merged and sorted after the
// threads have ended, and at reads the percentiles from them.
constexpr int CLIENTS = 8;
constexpr auto RUN_FOR = std::chrono::seconds(3);

// A turn prompt from the middle of an interview: three answers in, the fourth just given.
std::string mid_interview_prompt() {
  interview::Interview iv;
  iv.name = "Dana";
  iv.begin();
  iv.transcript = {
      {interview::Speaker::Orrin,
       "Hi Dana, I'm Orrin. I'll ask about the app you want to build, one question at a time, and "
       "keep a running summary beside our chat. To start, what's the app you have in mind?"},
      {interview::Speaker::Person, "A recipe box for my family, with shopping lists"},
      {interview::Speaker::Orrin,
       "Thanks, that's a clear place to start. Who do you picture using it?"},
      {interview::Speaker::Person, "My partner and our two kids"},
      {interview::Speaker::Orrin,
       "Good, now I know who it's for. What makes you want to build it?"},
      {interview::Speaker::Person, "We keep losing the good recipes"},
      {interview::Speaker::Orrin,
       "Thanks, that helps me understand why it matters to you. How do you want it to feel when "
       "someone uses it?"},
      {interview::Speaker::Person, "Calm and quick, like a paper notebook"}};
  iv.summary = {.title = "Recipe box for my family",
                .idea = "A recipe box for my family, with shopping lists",
                .audience = "My partner and our two kids",
                .why = "We keep losing the good recipes",
                .feel = "",
                .platform = "",
                .done = ""};
  // Four topics are asked but the summary has only three rows filled: the answer about feel is the
  // last transcript entry and has not been written up yet.
  iv.asked = {"idea", "audience", "why", "feel"};
  return iv.prompt();
}

struct Figures {
  std::size_t requests = 0;
  double seconds = 0;
  std::vector<double> ms;
};

Figures measure(int port, bool keep_alive, const std::string& prompt) {
  // One list for each client, so the threads record without a lock. The outer vector has its full
  // size before they start and never moves.
  std::vector<std::vector<double>> latencies(CLIENTS);
  std::atomic<bool> failed = false;
  const auto until = Clock::now() + RUN_FOR;
  const auto started = Clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < CLIENTS; ++c) {
    clients.emplace_back([&, c] {
      char session[33];
      // The number is padded to 32 hex digits, and the 33rd char is for the terminator. Client 0
      // gets 31 zeros and a 1, so each client has a session of its own.
      std::snprintf(session, sizeof session, "%032x", c + 1);
      const nlohmann::json body = {{"macId", "0123456789abcdef0123456789abcdef"},
                                   {"messages", {{{"content", prompt}, {"role", "user"}}}},
                                   {"sessionId", session}};
      const auto text = body.dump();
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(keep_alive);
      // Turns off Nagle's algorithm, so small writes are not held back and counted as latency.
      client.set_tcp_nodelay(true);
      while (Clock::now() < until) {
        const auto sent = Clock::now();
        const auto result = client.Post("/v1/interview", text, "application/json");
        if (!result || result->status != 200) {
          // This client stops here while the others go on. Its earlier latencies still count, and
          // measure tells of the failure on stderr.
          failed = true;
          return;
        }
        latencies[c].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      }
    });
  }
  for (auto& t : clients) t.join();
  Figures figures;
  // Taken after the joins rather than from RUN_FOR, because a request sent just before the
  // deadline finishes after it and is counted too.
  figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  for (auto& l : latencies) figures.ms.insert(figures.ms.end(), l.begin(), l.end());
  figures.requests = figures.ms.size();
  std::sort(figures.ms.begin(), figures.ms.end());
  if (failed) std::fprintf(stderr, "some requests failed\n");
  return figures;
}

// Needs ascending order. The index is rounded down: with 1000 values a share of 0.5 reads index
// 500. The min keeps a share of 1 on the last value instead of one past it.
double at(const std::vector<double>& sorted, double share) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(share * sorted.size()))];
}

}  // namespace

int main() {
  test_support::TempDir data;
  auto store = service::store::Store::open(data.path()).value();
  service::scripted::Scripted engine;
  service::http::Config config;
  // Port 0 lets the system pick a free one, and bind() gives back the port the clients must use.
  // It runs before the server thread starts, so the port is known by then.
  config.port = 0;
  // The log line is written as in service, but into /dev/null.
  config.log_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  service::http::Front front(config, engine, *store);
  const int port = front.bind().value();
  std::thread server([&] { front.run(); });

  const auto prompt = mid_interview_prompt();
  std::printf("/v1/interview, scripted engine, %d clients, %lld s each run, prompt %zu bytes\n",
              CLIENTS, static_cast<long long>(RUN_FOR.count()), prompt.size());
  for (const bool keep_alive : {false, true}) {
    const auto f = measure(port, keep_alive, prompt);
    std::printf(
        "%-28s %9.0f requests/s  median %.3f ms  p90 %.3f ms  p99 %.3f ms  (%zu requests)\n",
        keep_alive ? "kept-alive connections:" : "a connection per request:",
        f.requests / f.seconds, at(f.ms, 0.5), at(f.ms, 0.9), at(f.ms, 0.99), f.requests);
  }
  // run() has to end before the join can return. The log descriptor is closed only after that,
  // when the server thread can no longer write to it.
  front.stop();
  server.join();
  ::close(config.log_fd);
  return 0;
}
