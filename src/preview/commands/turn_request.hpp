// The interview engine's requests made for real: one turn asked of the service over HTTP.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "interview/interview.hpp"
#include "interview/turn.hpp"
#include "preview/problem/problem.hpp"
#include "preview/server/interviewer.hpp"
#include "runtime/task.hpp"

namespace preview::commands {

inline constexpr std::string_view INTERVIEW_PATH = "/v1/interview";
inline constexpr std::chrono::seconds TURN_LIMIT{120};

// One request to the service with one prompt; the turn it answered, not yet read.
[[nodiscard]] runtime::Task<Result<nlohmann::json>> request_turn(
    const server::Interviewer& interviewer, std::string prompt);

// interview::take_turn with every request made by request_turn.
[[nodiscard]] runtime::Task<Result<interview::Turn>> take_turn(
    interview::Interview& interview, const server::Interviewer& interviewer);

}  // namespace preview::commands
