#include "preview/commands/dispatch.hpp"

#include <string>
#include <utility>

#include <boost/asio/post.hpp>

#include "preview/commands/registry.hpp"
#include "preview/state/app_state.hpp"

namespace preview::commands {

namespace {

constexpr std::string_view NO_SUCH_COMMAND = "there is no command called ";
// Between a problem's own details and the note about this run's preview ID.
constexpr std::string_view NOTE_SEPARATOR = "\n\n";

runtime::Task<Outcome> settle_outcome(call::Start start, call::Call call) {
  state::AppState& state = call.state;
  Result<nlohmann::ordered_json> result = co_await start(std::move(call));
  if (result) co_return Outcome(std::move(*result));
  Problem problem = std::move(result).error();
  // Nothing the person must act on, so said once, in the details of whatever goes wrong next.
  if (auto note = co_await state::take_id_note(state)) {
    std::string details = problem.details();
    if (!details.empty()) details += NOTE_SEPARATOR;
    details += *note;
    problem = Problem(problem.kind(), problem.message(), details);
  }
  co_return Outcome(std::move(problem));
}

}  // namespace

Dispatch make_dispatch(state::AppState& state, runtime::Runtime& runtime) {
  return [&state, &runtime](const std::string& name, const nlohmann::json& given,
                            std::shared_ptr<Window> window, Settle settle) {
    const call::Command* command = find_command(name);
    std::expected<call::Start, std::string> start =
        command ? command->read(given) : std::unexpected(std::string(NO_SUCH_COMMAND) + name);
    if (!start) {
      // Settled on the runtime too, so every call is answered from the same kind of thread.
      boost::asio::post(runtime.task_executor(),
                        [settle = std::move(settle), text = std::move(start).error()]() mutable {
                          settle(Rejected{std::move(text)});
                        });
      return;
    }
    call::Call call{state, runtime, std::move(window)};
    auto task = settle_outcome(std::move(*start), std::move(call));
    auto done = [settle = std::move(settle)](Outcome outcome) { settle(std::move(outcome)); };
    if (command->pace == call::Pace::brief) {
      runtime::spawn_here(runtime, std::move(task), std::move(done));
    } else {
      runtime::spawn(runtime, std::move(task), std::move(done));
    }
  };
}

}  // namespace preview::commands
