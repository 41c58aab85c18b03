/*
 * Answers the commands for the report setting, a pending crash and sending an error report. The
 * first two kinds work on the recorded settings folder. Sending fills a report from the call's
 * arguments and the app state, posts it, checks the answer and then drops the picture.
 */
#include "preview/report/commands/report_commands.hpp"

#include <chrono>

#include "preview/report/crash.hpp"
#include "preview/report/folder.hpp"
#include "preview/report/machine_facts.hpp"
#include "preview/report/report.hpp"
#include "preview/report/settings.hpp"
#include "preview/report/timestamp.hpp"
#include "preview/server/interviewer.hpp"
#include "preview/server/server.hpp"
#include "preview/state/app_state.hpp"
#include "try/try.hpp"

namespace preview::report {

namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr std::chrono::seconds REPORT_LIMIT{60};

runtime::Task<Machine> machine_of(state::AppState& state) {
  auto held = co_await state.machine.lock();
  // Empty until the first report needs the facts; later reports get a copy of what is kept in the
  // state.
  if (!*held) {
    // Gathered under the lock, so a report that arrives meanwhile waits and reuses them.
    if (state.seams.machine)
      *held = co_await gather(*state.seams.machine);
    else
      *held = Machine::from_parts("", "", "", "");
  }
  co_return **held;
}

}  // namespace

runtime::Task<Result<OrderedJson>> report_setting(call::Call) {
  CO_LET(setting, report_setting_in(folder()));
  co_return OrderedJson(setting_name(setting));
}

runtime::Task<Result<OrderedJson>> set_report_setting(call::Call call) {
  // A setting that is not recognised is stored as ask.
  const Setting setting = setting_from(call.args.text("setting")).value_or(Setting::ask);
  CO_CHECK(set_report_setting_in(folder(), setting));
  co_return OrderedJson(nullptr);
}

runtime::Task<Result<OrderedJson>> pending_crash(call::Call) {
  CO_LET(crash, pending_crash_in(folder()));
  co_return OrderedJson(std::move(crash));
}

runtime::Task<Result<OrderedJson>> send_report(call::Call call) {
  state::AppState& state = call.state;
  CO_LET(server, state.server());
  CO_LET(mac_id, co_await state::preview_id_of(state));

  Report report;
  // An unrecognised event is still reported, as ui_exception.
  report.event = event_from(call.args.text("event")).value_or(EventType::ui_exception);
  report.mac_id = std::move(mac_id);
  report.machine = co_await machine_of(state);

  // Latency and status are added only if the server's last call went to the path matched to this
  // event; otherwise they would describe some unrelated request.
  if (const auto path = matched_path(report.event)) {
    const auto last = server->last_call();
    if (last && last->path == *path) {
      report.latency_ms = last->ms;
      report.http_status = last->status;
    }
  }

  CO_LET(picture, co_await state::picture_to_send(state, call.args.boolean("picture")));
  report.picture = std::move(picture);

  report.timestamp = report_time(call.args.text_or_null("crashTime"), timestamp());
  // Without a code argument the field keeps its default.
  if (const auto code = call.args.text_or_null("code")) report.code = clean_code(*code);

  std::string path(ERRORS_PATH);
  // Built only now, when each field of the report has been set.
  nlohmann::json body = report.body();
  CO_LET(reply, co_await server->call(std::move(path), std::move(body), REPORT_LIMIT));
  CO_CHECK(server::read_answer(reply.status, reply.body, ERRORS_MEMBER));

  // Comes after the answer is checked, so the picture is not dropped before the server has
  // replied.
  co_await state::drop_picture(state);
  co_return OrderedJson(nullptr);
}

}  // namespace preview::report
