// The picture and feedback commands: taking and dropping the window picture, sending a note.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/call/command.hpp"
#include "runtime/timer.hpp"

namespace preview::feedback {

inline constexpr std::string_view FEEDBACK_PATH = "/v1/feedback";
inline constexpr std::string_view FEEDBACK_MEMBER = "id";
inline constexpr std::string_view PICTURE_PREFIX = "data:image/png;base64,";
inline constexpr std::string_view REACHING_WINDOW = "reaching the window: {}";
inline constexpr std::string_view NO_WINDOW = "no window made this call";
inline constexpr std::string_view PICTURE_TOO_SLOW = "the window didn't draw its picture in time";
inline constexpr std::string_view PICTURE_DROPPED =
    "the window stopped before its picture was ready";
inline constexpr std::chrono::seconds PICTURE_WAIT{10};

using Png = std::vector<std::uint8_t>;
using Taken = std::expected<Png, std::string>;
// The job run on the window's thread: takes the picture of the web view (null when the window
// has none) and hands the outcome to done once, on that thread.
using TakeSnapshot = std::function<void(void* web_view, std::function<void(Taken)> done)>;

// take_picture with the snapshot job and the wait given, for the window build and for tests.
runtime::Task<Result<nlohmann::ordered_json>> take_picture_with(call::Call call,
                                                                TakeSnapshot snapshot,
                                                                runtime::Duration wait);

// The snapshot job of this build: WebKit's when the window is built, else one that has no web view.
TakeSnapshot platform_snapshot();

runtime::Task<Result<nlohmann::ordered_json>> take_picture(call::Call call);
runtime::Task<Result<nlohmann::ordered_json>> drop_picture(call::Call call);
runtime::Task<Result<nlohmann::ordered_json>> send_feedback(call::Call call);

}  // namespace preview::feedback
