/*
 * Holds the fixed table that ties a command name to its argument specs and its handler. The
 * dispatcher looks a name up here, reads the given arguments against the specs of that row, and
 * then starts the row's handler. The table lives until the program ends, so the pointers and spans
 * handed out can be kept across a running call.
 */
#include "preview/commands/registry.hpp"

#include <array>

#include "preview/commands/interview_commands.hpp"
#include "preview/feedback/commands/feedback_commands.hpp"
#include "preview/feedback/feedback.hpp"
#include "preview/plan_doc/commands/plan_commands.hpp"
#include "preview/plan_doc/documents.hpp"
#include "preview/report/commands/report_commands.hpp"
#include "preview/report/report.hpp"
#include "preview/report/settings.hpp"

namespace preview::commands {

namespace {

using call::ArgSpec;
using call::Command;
using enum call::ArgType;

// The names must match what the handlers ask for: set_name reads text("name"), so a rename here
// has to be made there too.
constexpr std::array SET_NAME_ARGS = {ArgSpec{"name", text}};
constexpr std::array SEND_ANSWER_ARGS = {ArgSpec{"text", text}};
// A choice also carries its list of names, which stays with the module that owns the choice.
constexpr std::array SAVE_FILE_ARGS = {ArgSpec{"keep", choice, plan_doc::KEEP_NAMES}};
constexpr std::array COPY_DOCUMENT_ARGS = {ArgSpec{"keep", choice, plan_doc::KEEP_NAMES}};
constexpr std::array SEND_FEEDBACK_ARGS = {ArgSpec{"kind", choice, feedback::KIND_NAMES},
                                           ArgSpec{"text", text}, ArgSpec{"picture", boolean}};
constexpr std::array SET_REPORT_SETTING_ARGS = {ArgSpec{"setting", choice, report::SETTING_NAMES}};
constexpr std::array SEND_REPORT_ARGS = {ArgSpec{"event", choice, report::EVENT_NAMES},
                                         ArgSpec{"code", text_or_null}, ArgSpec{"picture", boolean},
                                         ArgSpec{"crashTime", text_or_null}};

// A row is name, specs, handler, and {} marks a command without arguments. The order shows through
// command_list.
const std::array COMMANDS = {
    Command{"set_name", SET_NAME_ARGS, set_name},
    Command{"start_interview", {}, start_interview},
    Command{"start_new_interview", {}, start_new_interview},
    Command{"send_answer", SEND_ANSWER_ARGS, send_answer},
    Command{"write_plan", {}, plan_doc::write_plan},
    Command{"save_file", SAVE_FILE_ARGS, plan_doc::save_file},
    Command{"open_waitlist", {}, plan_doc::open_waitlist},
    Command{"take_picture", {}, feedback::take_picture},
    Command{"drop_picture", {}, feedback::drop_picture},
    Command{"send_feedback", SEND_FEEDBACK_ARGS, feedback::send_feedback},
    Command{"report_setting", {}, report::report_setting},
    Command{"set_report_setting", SET_REPORT_SETTING_ARGS, report::set_report_setting},
    Command{"pending_crash", {}, report::pending_crash},
    Command{"send_report", SEND_REPORT_ARGS, report::send_report},
    Command{"current_interview", {}, current_interview},
    Command{"copy_document", COPY_DOCUMENT_ARGS, plan_doc::copy_document},
};

}  // namespace

std::span<const call::Command> command_list() {
  return COMMANDS;
}

// Returns the first match in table order, so a second row with the same name would never be
// reached. Null is what the dispatcher turns into its rejection of an unknown name.
const call::Command* find_command(std::string_view name) {
  for (const Command& command : COMMANDS) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace preview::commands
