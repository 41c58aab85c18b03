#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "preview/ids/ids.hpp"
#include "preview/server/interviewer.hpp"
#include "runtime/runtime.hpp"
#include "support/http_server.hpp"
#include "try/try.hpp"

namespace {

using namespace std::chrono_literals;
using namespace preview;
using nlohmann::json;
using Slot = runtime::Guarded<std::optional<std::string>>;

const std::string MAC = "0123456789abcdef0123456789abcdef";

// What a turn does before it asks: the session ID under its lock, then one request.
runtime::Task<Result<server::Reply>> ask(server::Server& server, Slot& session,
                                         std::string prompt) {
  CO_LET(id, co_await ids::session_id_in(session));
  server::Interviewer interviewer(server, MAC, id);
  json body = interviewer.request(prompt);
  Result<server::Reply> reply = co_await server.call("/v1/interview", std::move(body), 10s);
  co_return reply;
}

TEST(ServerSession, RequestsStartedTogetherOnANewInterviewShareOneSessionId) {
  runtime::Runtime rt(4);
  test_support::TestServer service;
  auto server = server::Server::make(service.base());
  ASSERT_TRUE(server.has_value());
  Slot session;

  std::atomic<int> done = 0, good = 0;
  for (const char* prompt : {"first", "second"}) {
    runtime::spawn(rt, ask(*server, session, prompt), [&](Result<server::Reply> reply) {
      good += reply.has_value() ? 1 : 0;
      ++done;
    });
  }
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (done < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(good.load(), 2);

  // A new interview clears the ID; its request carries a fresh one.
  runtime::block_on(rt, session.lock())->reset();
  ASSERT_TRUE(runtime::block_on(rt, ask(*server, session, "third")).has_value());

  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 3u);
  std::vector<json> bodies;
  for (const auto& request : seen) bodies.push_back(json::parse(request.body));
  EXPECT_EQ(bodies[0]["sessionId"], bodies[1]["sessionId"]);
  EXPECT_TRUE(ids::is_id(bodies[0]["sessionId"].get<std::string>()));
  EXPECT_NE(bodies[2]["sessionId"], bodies[0]["sessionId"]);
  for (const auto& body : bodies) {
    EXPECT_EQ(body["macId"], MAC);
    EXPECT_EQ(body.size(), 3u);
  }
}

}  // namespace
