#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <string>
#include <vector>

#include "preview/problem/problem.hpp"
#include "try/try.hpp"

namespace {

namespace asio = boost::asio;
using preview::Problem;
using preview::Result;

// Suspends for real, so every step below resumes across a scheduling point.
asio::awaitable<void> yield() {
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

asio::awaitable<Result<std::string>> fetch(int n) {
  co_await yield();
  if (n < 0) co_return preview::fail(Problem::unexpected("fetching: negative"));
  co_return std::string(64, static_cast<char>('a' + n));
}

asio::awaitable<Result<void>> save(int n) {
  co_await yield();
  if (n == 3) co_return preview::fail(Problem::unexpected("saving: three"));
  co_return Result<void>{};
}

asio::awaitable<Result<std::size_t>> steps(int n, std::vector<std::string>& trail) {
  CO_LET(a, co_await fetch(n));
  trail.push_back("fetched");
  CO_CHECK(co_await save(n));
  trail.push_back("saved");
  CO_LET(b, co_await fetch(n + 1));
  trail.push_back("fetched again");
  co_return a.size() + b.size();
}

struct Run {
  Result<std::size_t> result;
  std::vector<std::string> trail;
};

Run run(int n) {
  asio::io_context io;
  Run out{preview::fail(Problem::unexpected("never settled")), {}};
  asio::co_spawn(io, steps(n, out.trail), [&](std::exception_ptr e, Result<std::size_t> r) {
    if (e) std::rethrow_exception(e);
    out.result = std::move(r);
  });
  io.run();
  return out;
}

TEST(CoTry, PassesTheFirstFailureUpAcrossAwaits) {
  const auto ok = run(1);
  ASSERT_TRUE(ok.result) << ok.result.error().details();
  EXPECT_EQ(*ok.result, 128u);
  EXPECT_EQ(ok.trail, (std::vector<std::string>{"fetched", "saved", "fetched again"}));

  const auto fetch_failed = run(-1);
  ASSERT_FALSE(fetch_failed.result);
  EXPECT_EQ(fetch_failed.result.error().details(), "fetching: negative");
  EXPECT_TRUE(fetch_failed.trail.empty());

  const auto save_failed = run(3);
  ASSERT_FALSE(save_failed.result);
  EXPECT_EQ(save_failed.result.error().details(), "saving: three");
  EXPECT_EQ(save_failed.trail, std::vector<std::string>{"fetched"});
}

}  // namespace
