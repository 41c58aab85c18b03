/*
 * Joins the interview engine to the service: the engine hands over a prompt, and each prompt
 * becomes one HTTP call.
 */
#include "preview/commands/turn_request.hpp"

#include <utility>

#include "preview/server/server.hpp"
#include "try/try.hpp"

namespace preview::commands {

runtime::Task<Result<nlohmann::json>> request_turn(const server::Interviewer& interviewer,
                                                   std::string prompt) {
  nlohmann::json body = interviewer.request(prompt);
  // A call that fails returns its problem here, before there is a status or body to read.
  CO_LET(reply, co_await interviewer.server().call(std::string(INTERVIEW_PATH), std::move(body),
                                                   TURN_LIMIT));
  co_return server::read_answer(reply.status, reply.body, "turn");
}

runtime::Task<Result<interview::Turn>> take_turn(interview::Interview& interview,
                                                 const server::Interviewer& interviewer) {
  // The lambda holds only a reference, so the interviewer must outlive the awaited turn.
  return interview::take_turn(interview, [&interviewer](std::string prompt) {
    return request_turn(interviewer, std::move(prompt));
  });
}

}  // namespace preview::commands
