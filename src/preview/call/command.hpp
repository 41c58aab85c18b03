// How a command is written: what a handler is given, and its entry in the one list of commands.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "preview/call/caller.hpp"
#include "preview/problem/problem.hpp"
#include "runtime/runtime.hpp"
#include "runtime/task.hpp"

namespace preview::state {
class AppState;
}

namespace preview::call {

// Everything one call hands its handler besides its arguments. Taken by value, so the coroutine
// owns it.
struct Call {
  state::AppState& state;
  runtime::Runtime& runtime;
  std::shared_ptr<Window> window;  // the calling window; none in headless use
};

// A command's work: its JSON result (records keep their fields' order), or the problem the
// page's call rejects with. It runs as one task on the runtime; a handler never throws.
using Work = runtime::Task<Result<nlohmann::ordered_json>>;

// A call whose arguments are read: starts the handler with them.
using Start = std::move_only_function<Work(Call call)>;

// A brief command does little and waits on no child, network or window, only on the state's
// locks: it starts on the caller's own thread, which is spared the hop to the runtime and back.
enum class Pace { waits, brief };

struct Command {
  std::string_view name;
  // Reads the page's arguments into the handler's struct (see args.hpp); fails with the
  // bridge's plain-text rejection.
  std::expected<Start, std::string> (*read_args)(std::string_view name,
                                                 const nlohmann::json& given);

  std::expected<Start, std::string> read(const nlohmann::json& given) const {
    return read_args(name, given);
  }

  Pace pace = Pace::waits;
};

}  // namespace preview::call
