// Passing a failure up: a failed std::expected ends the calling function with its error.
#pragma once

#include <expected>
#include <utility>

// In a plain function, the value, or the failure returned:  auto name = TRY(read_name(line));
#define TRY(expression)                                                       \
  ({                                                                          \
    auto&& try_result_ = (expression);                                        \
    if (!try_result_) return std::unexpected(std::move(try_result_).error()); \
    std::move(try_result_).value();                                           \
  })

// In a coroutine. GCC 12 cannot compile co_await and co_return in one statement expression, so
// these are statements of their own. Declares name from the value, awaited or not:
//   CO_LET(reply, co_await server.call(path, body, limit));
#define CO_LET(name, expression)                                                     \
  auto name##_result_ = (expression);                                                \
  if (!name##_result_) co_return std::unexpected(std::move(name##_result_).error()); \
  auto name = std::move(name##_result_).value()

// The same for a value that is not wanted:  CO_CHECK(co_await save());
#define CO_CHECK(expression)                                       \
  do {                                                             \
    if (auto check_result_ = (expression); !check_result_)         \
      co_return std::unexpected(std::move(check_result_).error()); \
  } while (false)
