#include "preview/commands/interview_commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "preview/commands/turn_request.hpp"
#include "preview/plan_doc/plan_json.hpp"
#include "try/try.hpp"

namespace preview::commands {

namespace {

using interview::Interview;
using interview::Stage;
using interview::Turn;
using OrderedJson = nlohmann::ordered_json;

Result<OrderedJson> as_result(Result<Turn> turn) {
  return interview::to_json(TRY(std::move(turn)));
}

}  // namespace

runtime::Task<Result<Turn>> open_interview(state::AppState& state) {
  // Gathered before the interview is locked, so a slow ID lookup never holds it.
  CO_LET(interviewer, co_await state::interviewer(state));

  auto held = co_await state.interview.lock();
  Interview& interview = *held;
  interview.begin();
  state.unsaved = false;
  Result<Turn> turn = co_await take_turn(interview, interviewer);
  co_return turn;
}

runtime::Task<Result<OrderedJson>> set_name(call::Call call) {
  CO_LET(name, interview::tidy_name(call.args.text("name")));
  {
    auto held = co_await call.state.interview.lock();
    held->name = name;
  }
  if (!name) co_return OrderedJson(nullptr);
  co_return OrderedJson(*name);
}

runtime::Task<Result<OrderedJson>> start_interview(call::Call call) {
  Result<Turn> turn = co_await open_interview(call.state);
  co_return as_result(std::move(turn));
}

runtime::Task<void> drop_session(state::AppState& state) {
  {
    auto session = co_await state.session_id.lock();
    session->reset();
  }
  {
    auto plan = co_await state.plan.lock();
    plan->clear();
  }
}

runtime::Task<Result<OrderedJson>> start_new_interview(call::Call call) {
  co_await drop_session(call.state);
  Result<Turn> turn = co_await open_interview(call.state);
  co_return as_result(std::move(turn));
}

runtime::Task<Result<OrderedJson>> send_answer(call::Call call) {
  // The page never sends a longer one; taken, it would make every later prompt too long.
  CO_CHECK(interview::check_answer(call.args.text("text")));
  // Gathered before the interview is locked, so a slow ID lookup never holds it.
  CO_LET(interviewer, co_await state::interviewer(call.state));

  auto held = co_await call.state.interview.lock();
  Interview& interview = *held;
  if (!interview.started) co_return fail(Problem::unexpected(ANSWER_BEFORE_START));
  if (interview.stage == Stage::complete) co_return fail(Problem::unexpected(ANSWER_AFTER_END));

  // Stored exactly as it came: the page has already trimmed it.
  interview.record_answer(call.args.text("text"));
  Result<Turn> turn = co_await take_turn(interview, interviewer);
  if (!turn)
    interview.take_answer_back();
  else
    call.state.unsaved = true;
  co_return as_result(std::move(turn));
}

runtime::Task<Result<OrderedJson>> current_interview(call::Call call) {
  OrderedJson answer = OrderedJson::object();
  {
    // Behind a turn under way, so its reply is part of the answer.
    auto held = co_await call.state.interview.lock();
    const Interview& interview = *held;
    answer["started"] = interview.started;
    answer["name"] = interview.name ? OrderedJson(*interview.name) : OrderedJson(nullptr);
    OrderedJson lines = OrderedJson::array();
    for (const interview::Line& line : interview.transcript) {
      lines.push_back({{"from", line.speaker == interview::Speaker::Orrin ? "orrin" : "you"},
                       {"text", line.text}});
    }
    answer["transcript"] = std::move(lines);
    const std::optional<Turn> last = interview.last_turn();
    answer["turn"] = last ? interview::to_json(*last) : OrderedJson(nullptr);
    answer["stage"] = interview::stage_name(interview.stage);
  }
  {
    auto stored = co_await call.state.plan.lock();
    answer["plan"] = stored->plan ? plan_doc::to_json(*stored->plan) : OrderedJson(nullptr);
  }
  answer["saved"] = !call.state.unsaved.load();
  co_return answer;
}

}  // namespace preview::commands
