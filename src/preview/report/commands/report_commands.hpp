// The report commands: the report setting, the pending crash, and sending an error report.
#pragma once

#include <string_view>

#include "preview/call/command.hpp"

namespace preview::report {

inline constexpr std::string_view ERRORS_PATH = "/v1/errors";
inline constexpr std::string_view ERRORS_MEMBER = "id";

runtime::Task<Result<nlohmann::ordered_json>> report_setting(call::Call call);
runtime::Task<Result<nlohmann::ordered_json>> set_report_setting(call::Call call);
runtime::Task<Result<nlohmann::ordered_json>> pending_crash(call::Call call);
runtime::Task<Result<nlohmann::ordered_json>> send_report(call::Call call);

}  // namespace preview::report
