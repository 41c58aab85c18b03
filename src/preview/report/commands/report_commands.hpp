// The report commands: the report setting, the pending crash, and sending an error report.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "preview/call/args.hpp"
#include "preview/call/command.hpp"
#include "preview/report/report.hpp"
#include "preview/report/settings.hpp"

namespace preview::report {

inline constexpr std::string_view ERRORS_PATH = "/v1/errors";
inline constexpr std::string_view ERRORS_MEMBER = "id";

struct Chosen {
  Setting setting;
};
inline constexpr std::tuple CHOSEN_ARGS{call::Choice{"setting", &Chosen::setting, SETTINGS}};

// What went wrong, as the page offers it for a report.
struct Trouble {
  EventType event;
  std::optional<std::string> code;
  bool picture;
  std::optional<std::string> crash_time;
};
inline constexpr std::tuple TROUBLE_ARGS{
    call::Choice{"event", &Trouble::event, EVENTS}, call::Arg{"code", &Trouble::code},
    call::Arg{"picture", &Trouble::picture}, call::Arg{"crashTime", &Trouble::crash_time}};

call::Work report_setting(call::Call call);
call::Work set_report_setting(call::Call call, Chosen args);
call::Work pending_crash(call::Call call);
call::Work send_report(call::Call call, Trouble args);

}  // namespace preview::report
