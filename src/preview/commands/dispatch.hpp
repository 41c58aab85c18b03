// The dispatcher: a command call becomes one task on the runtime that settles exactly once.
#pragma once

#include "preview/call/caller.hpp"
#include "preview/state/app_state.hpp"
#include "runtime/runtime.hpp"

namespace preview::commands {

// An unknown name or an argument that cannot be read is rejected with plain text before any
// work and before the state is touched. Both references must outlive every call.
Dispatch make_dispatch(state::AppState& state, runtime::Runtime& runtime);

}  // namespace preview::commands
