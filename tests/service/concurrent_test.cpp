// Many interviews at once against one service: sessions stay apart and every note is kept once.
#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "interview/interview.hpp"
#include "service/http/front.hpp"
#include "service/scripted/scripted.hpp"
#include "service/store/store.hpp"
#include "support/stand_in.hpp"

namespace {

using nlohmann::json;

// Runs eight interviews in parallel, with a thread and an HTTP client for each, against one
// service inside the test's own process. Each thread posts its prompt, applies the returned turn
// to its own interview, posts a note, then records the next answer. The threads share a set of
// note ids behind a mutex, and each leaves its finished interview in a slot of its own. The checks
// run after the joins, so they need no lock.
constexpr int INTERVIEWS = 8;

TEST(ServiceConcurrent, EightInterviewsAtOnceEachGoTheirOwnWay) {
  test_support::TempDir data;
  auto store = service::store::Store::open(data.path()).value();
  service::scripted::Scripted engine;
  service::http::Config config;
  config.port = 0;
  config.log_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  service::http::Front front(config, engine, *store);
  // Port 0 asks the system for a free port. bind comes before the server thread starts, so the
  // number is known before any client needs it.
  const int port = front.bind().value();
  std::thread server([&] { front.run(); });

  std::mutex mutex;
  std::set<std::string> ids;
  std::vector<interview::Interview> finished(INTERVIEWS);
  std::vector<std::thread> people;
  for (int n = 0; n < INTERVIEWS; ++n) {
    people.emplace_back([&, n] {
      char session[33];
      // n + 1 as 32 hexadecimal digits: n = 0 gives 31 zeros and a 1. The 33rd byte is the
      // terminator.
      std::snprintf(session, sizeof session, "%032x", n + 1);
      httplib::Client client("127.0.0.1", port);
      const auto post = [&](const std::string& path, const json& body) {
        const auto result = client.Post(path, body.dump(), "application/json");
        return result ? json::parse(result->body) : json();
      };
      interview::Interview iv;
      iv.name = "Person " + std::to_string(n);
      iv.begin();
      const std::vector<std::string> answers = {"Idea " + std::to_string(n),
                                                "Audience " + std::to_string(n),
                                                "Why " + std::to_string(n),
                                                "Feel " + std::to_string(n),
                                                "Platform " + std::to_string(n),
                                                "Done " + std::to_string(n),
                                                "No",
                                                "That's right."};
      // Nine turns for eight answers: one opens the interview before there is an answer, and the
      // last follows the final answer.
      for (std::size_t turn = 0; turn <= answers.size(); ++turn) {
        const json body = {{"macId", "0123456789abcdef0123456789abcdef"},
                           {"messages", {{{"content", iv.prompt()}, {"role", "user"}}}},
                           {"sessionId", session}};
        const auto answer = post("/v1/interview", body);
        const auto read = interview::read_turn(iv.stage, answer.value("turn", json()));
        ASSERT_TRUE(read) << answer.dump();
        iv.apply(*read);
        const auto note = post("/v1/feedback", {{"appVersion", "0.1.0"},
                                                {"kind", "looks"},
                                                {"macId", "0123456789abcdef0123456789abcdef"},
                                                {"source", "preview"},
                                                {"text", "note " + std::to_string(turn)}});
        {
          std::lock_guard lock(mutex);
          ids.insert(note.value("id", ""));
        }
        if (turn < answers.size()) iv.record_answer(answers[turn]);
      }
      finished[n] = std::move(iv);
    });
  }
  for (auto& person : people) person.join();
  // Stop before the join, which waits for run to return; the log descriptor stays open until the
  // server can no longer write to it.
  front.stop();
  server.join();
  ::close(config.log_fd);

  for (int n = 0; n < INTERVIEWS; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(finished[n].stage, interview::Stage::complete);
    EXPECT_EQ(finished[n].summary.idea, "Idea " + std::to_string(n));
    EXPECT_EQ(finished[n].summary.done, "Done " + std::to_string(n));
  }
  // 8 interviews of 9 notes make 72. An id given out twice would collapse in the set and lower the
  // count.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(INTERVIEWS * 9));
  EXPECT_FALSE(ids.contains(""));
}

}  // namespace
