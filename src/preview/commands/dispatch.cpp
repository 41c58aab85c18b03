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

runtime::Task<Outcome> settle_outcome(call::Handler run, call::Call call) {
  state::AppState& state = call.state;
  Result<nlohmann::ordered_json> result = co_await run(std::move(call));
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
    std::expected<call::Args, std::string> args =
        command ? call::read_args(command->name, command->args, given)
                : std::unexpected(std::string(NO_SUCH_COMMAND) + name);
    if (!args) {
      // Settled on the runtime too, so every call is answered from the same kind of thread.
      boost::asio::post(runtime.task_executor(),
                        [settle = std::move(settle), text = std::move(args).error()]() mutable {
                          settle(Rejected{std::move(text)});
                        });
      return;
    }
    call::Call call{state, runtime, std::move(*args), std::move(window)};
    runtime::spawn(runtime, settle_outcome(command->run, std::move(call)),
                   [settle = std::move(settle)](Outcome outcome) { settle(std::move(outcome)); });
  };
}

}  // namespace preview::commands
