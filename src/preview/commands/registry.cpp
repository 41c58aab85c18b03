#include "preview/commands/registry.hpp"

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "preview/call/args.hpp"
#include "preview/call/command.hpp"
#include "preview/commands/interview_commands.hpp"
#include "preview/feedback/commands/feedback_commands.hpp"
#include "preview/plan_doc/commands/plan_commands.hpp"
#include "preview/report/commands/report_commands.hpp"

namespace preview::commands {

namespace {

using call::Call;
using call::Command;
using call::Pace;
using call::read_args;
using call::Start;
using call::Work;

template <class S>
S args_of(Work (*)(Call, S));

// Reads the arguments the handler's struct declares and starts the handler with them; a handler
// that takes none is given whatever the page sent, unread.
template <auto handler, const auto&... fields>
std::expected<Start, std::string> reading(std::string_view name, const nlohmann::json& given) {
  if constexpr (sizeof...(fields) == 0) {
    return Start([](Call call) { return handler(std::move(call)); });
  } else {
    auto args = read_args<decltype(args_of(handler))>(name, fields..., given);
    if (!args) return std::unexpected(std::move(args).error());
    return Start([args = std::move(*args)](Call call) mutable {
      return handler(std::move(call), std::move(args));
    });
  }
}

const std::array COMMANDS = {
    Command{"set_name", reading<set_name, NEW_NAME_ARGS>},
    Command{"start_interview", reading<start_interview>},
    Command{"start_new_interview", reading<start_new_interview>},
    Command{"send_answer", reading<send_answer, ANSWER_ARGS>},
    Command{"write_plan", reading<plan_doc::write_plan>},
    Command{"save_file", reading<plan_doc::save_file, plan_doc::WHICH_ARGS>},
    Command{"open_waitlist", reading<plan_doc::open_waitlist>},
    Command{"take_picture", reading<feedback::take_picture>},
    Command{"drop_picture", reading<feedback::drop_picture>, Pace::brief},
    Command{"send_feedback", reading<feedback::send_feedback, feedback::NOTE_ARGS>},
    Command{"report_setting", reading<report::report_setting>, Pace::brief},
    Command{"set_report_setting", reading<report::set_report_setting, report::CHOSEN_ARGS>},
    Command{"pending_crash", reading<report::pending_crash>},
    Command{"send_report", reading<report::send_report, report::TROUBLE_ARGS>},
    Command{"current_interview", reading<current_interview>, Pace::brief},
    Command{"copy_document", reading<plan_doc::copy_document, plan_doc::WHICH_ARGS>},
};

}  // namespace

std::span<const call::Command> command_list() {
  return COMMANDS;
}

const call::Command* find_command(std::string_view name) {
  for (const Command& command : COMMANDS) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace preview::commands
