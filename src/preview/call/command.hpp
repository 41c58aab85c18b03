// How a command is written: the handler's signature and its entry in the one list of commands.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "preview/call/args.hpp"
#include "preview/call/caller.hpp"
#include "preview/problem/problem.hpp"
#include "runtime/runtime.hpp"
#include "runtime/task.hpp"

namespace preview::state {
class AppState;
}

namespace preview::call {

// Everything one call hands its handler. Taken by value, so the coroutine owns its arguments.
struct Call {
  state::AppState& state;
  runtime::Runtime& runtime;
  Args args;                       // already checked against the command's specs
  std::shared_ptr<Window> window;  // the calling window; none in headless use
};

// The command's work: its JSON result (records keep their fields' order), or the problem the
// page's call rejects with. It runs as one task on the runtime; a handler never throws.
using Handler = runtime::Task<Result<nlohmann::ordered_json>> (*)(Call call);

struct Command {
  std::string_view name;
  std::span<const ArgSpec> args;
  Handler run;
};

}  // namespace preview::call
