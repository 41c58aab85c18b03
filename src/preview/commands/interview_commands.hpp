// The commands that run the interview: naming the person, opening it, and answering.
#pragma once

#include <string_view>

#include "interview/interview.hpp"
#include "preview/call/command.hpp"
#include "preview/state/app_state.hpp"

namespace preview::commands {

inline constexpr std::string_view ANSWER_BEFORE_START =
    "an answer arrived before the interview started";
inline constexpr std::string_view ANSWER_AFTER_END = "the interview is already finished";

// Resets the interview (keeping the name) and takes its opening turn, holding the interview
// for the whole turn. After a failed turn the interview stays reset, started and empty.
runtime::Task<Result<interview::Turn>> open_interview(state::AppState& state);

// What a new interview drops before its opening turn: the session ID, so the next request
// makes a new one, and the written plan, so it can no longer be saved or returned.
runtime::Task<void> drop_session(state::AppState& state);

runtime::Task<Result<nlohmann::ordered_json>> set_name(call::Call call);
runtime::Task<Result<nlohmann::ordered_json>> start_interview(call::Call call);
runtime::Task<Result<nlohmann::ordered_json>> start_new_interview(call::Call call);
runtime::Task<Result<nlohmann::ordered_json>> send_answer(call::Call call);
// The interview as it stands, for a page started again: waits for a turn under way to end.
runtime::Task<Result<nlohmann::ordered_json>> current_interview(call::Call call);

}  // namespace preview::commands
