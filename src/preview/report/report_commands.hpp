// The report commands: the report setting, the pending crash, and sending an error report.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "preview/commands/args.hpp"
#include "preview/commands/command.hpp"
#include "preview/report/report.hpp"
#include "preview/report/settings.hpp"

namespace preview::report {

inline constexpr std::string_view ERRORS_PATH = "/v1/errors";
inline constexpr std::string_view ERRORS_MEMBER = "id";

struct Chosen {
  Setting setting;
};
inline constexpr std::tuple CHOSEN_ARGS{commands::Choice{"setting", &Chosen::setting, SETTINGS}};

// What went wrong, as the page offers it for a report.
struct Trouble {
  EventType event;
  std::optional<std::string> code;
  bool picture;
  std::optional<std::string> crash_time;
};
inline constexpr std::tuple TROUBLE_ARGS{
    commands::Choice{"event", &Trouble::event, EVENTS}, commands::Arg{"code", &Trouble::code},
    commands::Arg{"picture", &Trouble::picture}, commands::Arg{"crashTime", &Trouble::crash_time}};

commands::Work report_setting(commands::Call call);
commands::Work set_report_setting(commands::Call call, Chosen args);
commands::Work pending_crash(commands::Call call);
commands::Work send_report(commands::Call call, Trouble args);

}  // namespace preview::report
