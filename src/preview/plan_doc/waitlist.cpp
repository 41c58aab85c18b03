/*
 * Opens a URL by running another program as a child process, and finds an xdg-open for that use.
 * The opener waits for the child up to its limit, then turns the outcome into success or an
 * unexpected problem naming the URL. The PATH search is separate and returns a path that can serve
 * as the opener's program.
 */
#include "preview/plan_doc/waitlist.hpp"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <unistd.h>

#include "runtime/child.hpp"
#include "text/fill.hpp"

namespace preview::plan_doc {

namespace {

using text::fill;

constexpr std::string_view OPENING_FAILED = "opening {}: {}";
constexpr std::string_view OPENING_ENDED = "opening {} ended with {}";
constexpr std::string_view EXIT_STATUS = "exit status: {}";
constexpr std::string_view SIGNALLED = "signal: {}";
constexpr std::string_view XDG_OPEN = "xdg-open";
constexpr std::string_view XDG_OPEN_FALLBACK = "/usr/bin/xdg-open";

}  // namespace

runtime::Task<Result<void>> ProgramOpener::open(std::string url) {
  // Arguments made first: GCC 12 mishandles temporaries inside a co_await expression.
  std::string program = program_;
  // Copied, not moved: both failure texts below still need the URL.
  std::vector<std::string> args{url};
  std::string input;
  // The browser it starts inherits its streams and may run for hours; the opener's end is ours.
  runtime::ChildOptions options;
  options.discard_output = true;
  options.limit = wait_;
  options.leave_at_limit = true;
  auto ran = co_await runtime::run_child(std::move(program), std::move(args), std::move(input),
                                         std::move(options));
  if (!ran) co_return fail(Problem::unexpected(fill(OPENING_FAILED, {url, ran.error().text})));
  // An empty code is not equal to 0, so a child ended by a signal goes on to the failure text:
  // code 3 gives "exit status: 3", signal 9 gives "signal: 9".
  if (ran->code == 0 || ran->left_running) co_return Result<void>{};
  const std::string status = ran->code ? fill(EXIT_STATUS, {std::to_string(*ran->code)})
                                       : fill(SIGNALLED, {std::to_string(ran->signal.value_or(0))});
  co_return fail(Problem::unexpected(fill(OPENING_ENDED, {url, status})));
}

std::string xdg_open_path() {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    const auto end = dirs.find(':');
    const auto dir = dirs.substr(0, end);
    // A relative entry would depend on where the app was started from.
    if (!dir.empty() && dir.front() == '/') {
      const auto candidate = std::filesystem::path(dir) / XDG_OPEN;
      std::error_code ignored;
      // Execute permission alone would also accept a directory named xdg-open.
      if (::access(candidate.c_str(), X_OK) == 0 &&
          std::filesystem::is_regular_file(candidate, ignored))
        return candidate.string();
    }
    // The last entry has no colon after it; npos + 1 would wrap to 0, remove nothing and repeat
    // that entry forever.
    if (end == std::string_view::npos) break;
    dirs.remove_prefix(end + 1);
  }
  return std::string(XDG_OPEN_FALLBACK);
}

}  // namespace preview::plan_doc
