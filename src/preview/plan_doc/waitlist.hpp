// Opening the waitlist page in the person's browser: a platform facility.
#pragma once

#include <string>

#include "preview/problem/problem.hpp"
#include "runtime/task.hpp"

namespace preview::plan_doc {

class WaitlistOpener {
 public:
  virtual ~WaitlistOpener() = default;
  virtual runtime::Task<Result<void>> open(std::string url) = 0;
};

// Runs a program with the URL as its only argument and waits for it: /usr/bin/open on macOS,
// xdg-open on Linux.
class ProgramOpener final : public WaitlistOpener {
 public:
  explicit ProgramOpener(std::string program) : program_(std::move(program)) {}
  runtime::Task<Result<void>> open(std::string url) override;
  const std::string& program() const { return program_; }

 private:
  std::string program_;
};

inline constexpr std::string_view MAC_OPEN = "/usr/bin/open";

// The first executable xdg-open in the directories of PATH, else /usr/bin/xdg-open.
std::string xdg_open_path();

}  // namespace preview::plan_doc
