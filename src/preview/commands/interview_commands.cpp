#include "preview/commands/interview_commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "interview/turn.hpp"
#include "preview/server/interviewer.hpp"

namespace preview::commands {

namespace {

using interview::Interview;
using interview::Stage;
using interview::Turn;
using Json = nlohmann::ordered_json;

// What a turn's service requests need, gathered before the interview is locked so that a slow
// ID lookup never holds it.
struct Identity {
  server::Server* server;
  std::string preview_id;
  std::string session_id;
};

runtime::Task<Result<Identity>> identify(state::AppState& state) {
  Result<server::Server*> server = state.server();
  if (!server) co_return fail(std::move(server).error());
  Result<std::string> preview = co_await state::preview_id(state);
  if (!preview) co_return fail(std::move(preview).error());
  Result<std::string> session = co_await state::session_id(state);
  if (!session) co_return fail(std::move(session).error());
  co_return Identity{*server, std::move(*preview), std::move(*session)};
}

server::Interviewer interviewer_for(const Identity& identity) {
  return server::Interviewer(*identity.server, identity.preview_id, identity.session_id);
}

Result<Json> as_result(Result<Turn> turn) {
  if (!turn) return fail(std::move(turn).error());
  return interview::to_json(*turn);
}

}  // namespace

runtime::Task<Result<Turn>> open_interview(state::AppState& state) {
  Result<Identity> identity = co_await identify(state);
  if (!identity) co_return fail(std::move(identity).error());
  const server::Interviewer interviewer = interviewer_for(*identity);

  auto held = co_await state.interview.lock();
  Interview& interview = *held;
  interview.begin();
  Result<Turn> turn = co_await interview::take_turn(interview, interviewer);
  co_return turn;
}

runtime::Task<Result<Json>> set_name(Call call) {
  Result<std::optional<std::string>> name = interview::tidy_name(call.args.text("name"));
  if (!name) co_return fail(std::move(name).error());
  {
    auto held = co_await call.state.interview.lock();
    held->name = *name;
  }
  if (!*name) co_return Json(nullptr);
  co_return Json(**name);
}

runtime::Task<Result<Json>> start_interview(Call call) {
  Result<Turn> turn = co_await open_interview(call.state);
  co_return as_result(std::move(turn));
}

runtime::Task<Result<Json>> start_new_interview(Call call) {
  {
    auto session = co_await call.state.session_id.lock();
    session->reset();
  }
  {
    auto plan = co_await call.state.plan.lock();
    plan->clear();
  }
  Result<Turn> turn = co_await open_interview(call.state);
  co_return as_result(std::move(turn));
}

runtime::Task<Result<Json>> send_answer(Call call) {
  Result<Identity> identity = co_await identify(call.state);
  if (!identity) co_return fail(std::move(identity).error());
  const server::Interviewer interviewer = interviewer_for(*identity);

  auto held = co_await call.state.interview.lock();
  Interview& interview = *held;
  if (!interview.started) co_return fail(Problem::unexpected(ANSWER_BEFORE_START));
  if (interview.stage == Stage::complete) co_return fail(Problem::unexpected(ANSWER_AFTER_END));

  // Stored exactly as it came: the page has already trimmed it.
  interview.record_answer(call.args.text("text"));
  Result<Turn> turn = co_await interview::take_turn(interview, interviewer);
  if (!turn) interview.take_answer_back();
  co_return as_result(std::move(turn));
}

}  // namespace preview::commands
