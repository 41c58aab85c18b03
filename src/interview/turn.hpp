// Taking one checked interviewer turn: the draft, at most two rewrites, the stage fix, apply.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "interview/interview.hpp"
#include "preview/server/interviewer.hpp"
#include "runtime/task.hpp"

namespace interview {

inline constexpr std::string_view INTERVIEW_PATH = "/v1/interview";
inline constexpr std::chrono::seconds TURN_LIMIT{120};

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

// One request to the service with one prompt; the turn read and its stage settled.
runtime::Task<Result<Turn>> request_turn(const Interview& interview,
                                         const preview::server::Interviewer& interviewer,
                                         std::string prompt);

// The next interviewer turn, checked and applied to the interview before it is returned. At
// most three requests; a failed one ends the turn with its problem and nothing applied.
runtime::Task<Result<Turn>> take_turn(Interview& interview,
                                      const preview::server::Interviewer& interviewer);

// One request for a turn, given its prompt: the service, or a stand-in that measures the rest.
using AskTurn = std::function<runtime::Task<Result<Turn>>(std::string prompt)>;

// take_turn with every request made through ask.
runtime::Task<Result<Turn>> take_turn(Interview& interview, AskTurn ask);

}  // namespace interview
