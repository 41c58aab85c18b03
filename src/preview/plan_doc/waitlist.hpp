// Opening the waitlist page in the person's browser: a platform facility.
#pragma once

#include <chrono>
#include <string>

#include "preview/problem/problem.hpp"
#include "runtime/task.hpp"

namespace preview::plan_doc {

class WaitlistOpener {
 public:
  virtual ~WaitlistOpener() = default;
  virtual runtime::Task<Result<void>> open(std::string url) = 0;
};

// How long an opener may take before the page counts as open: one that stays in the
// foreground (a browser in the terminal, say) is then left running, not waited for.
inline constexpr std::chrono::seconds OPENER_WAIT{10};

// Runs a program with the URL as its only argument and waits for it, at most wait: /usr/bin/open
// on macOS, xdg-open on Linux.
class ProgramOpener final : public WaitlistOpener {
 public:
  explicit ProgramOpener(std::string program, std::chrono::seconds wait = OPENER_WAIT)
      : program_(std::move(program)), wait_(wait) {}
  runtime::Task<Result<void>> open(std::string url) override;
  const std::string& program() const { return program_; }

 private:
  std::string program_;
  std::chrono::seconds wait_;
};

inline constexpr std::string_view MAC_OPEN = "/usr/bin/open";

// The first executable xdg-open in the directories of PATH, else /usr/bin/xdg-open.
std::string xdg_open_path();

}  // namespace preview::plan_doc
