// Taking one checked interviewer turn: the draft, at most two rewrites, the stage fix, apply.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "interview/interview.hpp"
#include "runtime/task.hpp"

namespace interview {

inline constexpr std::string_view RE_ASKED_FEEDBACK =
    "Your draft of this turn asks about something you've already noted, so don't ask it again.";
inline constexpr std::string_view SECOND_QUESTION_FEEDBACK =
    "Your draft of this turn ended in a question, and so did your last reply.";
inline constexpr std::string_view ANYTHING_ELSE_NOTE =
    "\n\nYour draft asked whether there's anything else they want (\"{}\"). You haven't asked "
    "that before, so keep that question: end this turn with it. It is this turn's one question.";
inline constexpr std::string_view BRITISH_PROMPT =
    "{}\n\nYour draft of this turn used British phrasing (\"{}\"). Orrin speaks plain, friendly "
    "American English with American spelling. The draft was:\n\"{}\"\n\nWrite the same turn "
    "again in American English: the same meaning, stage {}, asks {}, and the same summary and "
    "suggestions.";

// One request for a turn, given its prompt: the turn as the service sent it, not yet read. The
// service (the commands' request_turn), or a stand-in that measures the rest.
using AskTurn = std::function<runtime::Task<Result<nlohmann::json>>(std::string prompt)>;

// The next interviewer turn, checked and applied to the interview before it is returned. At
// most three requests, each made through ask and each answer read as a turn; a failed request
// or an answer that is not a turn ends the turn with its problem and nothing applied.
runtime::Task<Result<Turn>> take_turn(Interview& interview, AskTurn ask);

}  // namespace interview
