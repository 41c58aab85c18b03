// This computer's preview ID and the session ID: random IDs, found or made once under a lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "preview/ids/store.hpp"
#include "preview/problem/problem.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/task.hpp"

namespace preview::ids {

inline constexpr std::string_view RANDOM_SOURCE = "/dev/urandom";
inline constexpr std::string_view RANDOM_DETAILS = "reading /dev/urandom: {}";

// Exactly 32 bytes, each an ASCII digit or one of a to f.
bool is_id(std::string_view text);

// 16 bytes of /dev/urandom as 32 lowercase hexadecimal digits.
[[nodiscard]] Result<std::string> random_id();
// The same from another source, for tests of a failing one.
[[nodiscard]] Result<std::string> random_id(const char* source);

// The stored ID, trimmed and checked for shape; none when there is no item.
runtime::Task<Result<std::optional<std::string>>> find_id(IdStore& store);

// Stores a new ID; used only after find_id found none.
runtime::Task<Result<void>> add_id(IdStore& store, std::string id);

// The ID in slot, or else the stored one, or else a new one stored and read back. The slot's
// lock is held throughout, so concurrent callers make one item between them. When the new ID
// cannot be stored it is kept in slot for this run alone, and run_only (if given) gets the note
// that says so.
runtime::Task<Result<std::string>> preview_id_in(runtime::Guarded<std::optional<std::string>>& slot,
                                                 IdStore& store, std::string* run_only = nullptr);

// The ID in slot, or a new random one from source kept there; made under the slot's lock.
runtime::Task<Result<std::string>> session_id_in(runtime::Guarded<std::optional<std::string>>& slot,
                                                 std::string source = std::string(RANDOM_SOURCE));

}  // namespace preview::ids
