// The application context: the embedded page indexed by path, built once at start-up.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

#include "preview/shell/assets.hpp"

namespace preview::shell {

inline constexpr std::string_view PAGE_PATH = "/preview.html";
inline constexpr std::string_view THREAD_FAILED = "unable to create thread with 8MiB stack";

class Context {
 public:
  // Fails when the page document is missing or a path is embedded twice.
  static std::expected<Context, std::string> make(Assets assets);

  // The file at an exact path, or null.
  const Asset* find(std::string_view path) const;
  Assets assets() const { return assets_; }

 private:
  Assets assets_;
  std::unordered_map<std::string_view, const Asset*> by_path_;
};

// Context::make on a thread of its own with an 8 MiB stack, waited for. A thread that cannot be
// started is an internal failure: the process stops with THREAD_FAILED.
std::expected<Context, std::string> build_context(Assets assets);

}  // namespace preview::shell
