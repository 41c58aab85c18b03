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
inline constexpr std::string_view SHAPE_DETAILS_MACOS =
    "the preview ID in this Mac's Keychain isn't in the expected shape";
inline constexpr std::string_view SHAPE_DETAILS_LINUX =
    "the preview ID kept on this computer isn't in the expected shape";
inline constexpr std::string_view SHAPE_DETAILS =
    on_platform(SHAPE_DETAILS_MACOS, SHAPE_DETAILS_LINUX);
inline constexpr std::string_view NOT_READ_BACK_DETAILS_MACOS =
    "this Mac's preview ID was saved in the Keychain but couldn't be read back";
inline constexpr std::string_view NOT_READ_BACK_DETAILS_LINUX =
    "this computer's preview ID was saved but couldn't be read back";
inline constexpr std::string_view NOT_READ_BACK_DETAILS =
    on_platform(NOT_READ_BACK_DETAILS_MACOS, NOT_READ_BACK_DETAILS_LINUX);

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
// lock is held throughout, so concurrent callers make one item between them.
runtime::Task<Result<std::string>> preview_id_in(runtime::Guarded<std::optional<std::string>>& slot,
                                                 IdStore& store);

// The ID in slot, or a new random one kept there; made under the slot's lock.
runtime::Task<Result<std::string>> session_id_in(
    runtime::Guarded<std::optional<std::string>>& slot);

}  // namespace preview::ids
