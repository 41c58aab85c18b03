// The macOS facts: sw_vers and sysctl. Only the macOS programs (and its contract test) are built
// with it.
#include <string_view>
#include <vector>

#include "preview/report/machine_facts.hpp"
#include "runtime/child.hpp"
#include "text/text.hpp"

namespace preview::report {

namespace {

constexpr std::string_view VERSION_OPTION = "-productVersion";
constexpr std::string_view VALUE_ONLY = "-n";
constexpr std::string_view BRAND = "machdep.cpu.brand_string";
constexpr std::string_view MODEL = "hw.model";
constexpr std::string_view MEMORY = "hw.memsize";

// The program's standard output as UTF-8, trimmed; "" when it cannot run or ends badly.
runtime::Task<std::string> output_of(std::string program, std::vector<std::string> args) {
  std::string input;
  auto ran = co_await runtime::run_child(std::move(program), std::move(args), std::move(input));
  if (!ran || ran->code != 0) co_return std::string();
  co_return std::string(text::trim(text::valid_utf8(ran->out)));
}

std::vector<std::string> sysctl_args(std::string_view name) {
  return {std::string(VALUE_ONLY), std::string(name)};
}

}  // namespace

// One after the other. Arguments are made outside the awaits: GCC 12 mishandles temporaries
// inside a co_await expression.
runtime::Task<MachineParts> ProgramFacts::parts() {
  MachineParts out;
  std::vector<std::string> args{std::string(VERSION_OPTION)};
  std::string program = sw_vers_;
  out.version = co_await output_of(std::move(program), std::move(args));
  program = sysctl_;
  args = sysctl_args(BRAND);
  out.brand = co_await output_of(std::move(program), std::move(args));
  program = sysctl_;
  args = sysctl_args(MODEL);
  out.model = co_await output_of(std::move(program), std::move(args));
  program = sysctl_;
  args = sysctl_args(MEMORY);
  out.memory = co_await output_of(std::move(program), std::move(args));
  co_return out;
}

}  // namespace preview::report
