// The commands that run the interview: naming the person, opening it, and answering.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "interview/interview.hpp"
#include "preview/call/args.hpp"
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

struct NewName {
  std::string name;
};
inline constexpr std::tuple NEW_NAME_ARGS{call::Arg{"name", &NewName::name}};

struct Answer {
  std::string text;
};
inline constexpr std::tuple ANSWER_ARGS{call::Arg{"text", &Answer::text}};

call::Work set_name(call::Call call, NewName args);
call::Work start_interview(call::Call call);
call::Work start_new_interview(call::Call call);
call::Work send_answer(call::Call call, Answer args);
// The interview as it stands, for a page started again: waits for a turn under way to end.
call::Work current_interview(call::Call call);

}  // namespace preview::commands
