/*
 * Takes a picture of the window, keeps it in the shared state, and sends notes that may include
 * it. The page gets the picture as a data URL while the raw bytes stay in the state, so a later
 * send_feedback call carries only a yes or no for it.
 */
#include "preview/feedback/commands/feedback_commands.hpp"

#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/this_coro.hpp>

#include "build_config.hpp"
#include "preview/feedback/feedback.hpp"
#include "preview/report/base64.hpp"
#include "preview/server/interviewer.hpp"
#include "preview/server/server.hpp"
#include "preview/state/app_state.hpp"
#include "runtime/oneshot.hpp"
#include "text/fill.hpp"
#include "try/try.hpp"

namespace preview::feedback {

namespace {

using text::fill;
using OrderedJson = nlohmann::ordered_json;

constexpr std::chrono::seconds FEEDBACK_LIMIT{60};

}  // namespace

runtime::Task<Result<OrderedJson>> take_picture_with(call::Call call, TakeSnapshot snapshot,
                                                     runtime::Duration wait) {
  // The headless front end dispatches with a null window, so its calls end here.
  if (!call.window) co_return fail(Problem::unexpected(fill(REACHING_WINDOW, {NO_WINDOW})));

  auto [sender, receiver] = runtime::oneshot<Taken>(co_await boost::asio::this_coro::executor);
  // Only the job holds the sender: a job or handler dropped unrun closes the channel.
  auto shared = std::make_shared<runtime::Sender<Taken>>(std::move(sender));
  auto handed = call.window->run_on_main(
      [shared = std::move(shared), snapshot = std::move(snapshot)](void* web_view) {
        // The callback copies the pointer, so the channel stays open after this job returns, until
        // the snapshot reports or drops its callback.
        snapshot(web_view, [shared](Taken taken) { shared->send(std::move(taken)); });
      });
  if (!handed) co_return fail(Problem::unexpected(fill(REACHING_WINDOW, {handed.error()})));

  // A late picture still lets WebKit finish; it lands in the channel and goes nowhere.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto receiving = receiver.receive();
  // Three layers: an empty outer optional means the time ran out, an empty inner one that the
  // channel closed with nothing sent, and Taken itself is the PNG or an error text.
  std::optional<std::optional<Taken>> got =
      co_await runtime::with_timeout(std::move(receiving), wait);
  // A receive cut short by the time limit ends like a closed channel, so the clock decides.
  if (!got || (!*got && std::chrono::steady_clock::now() >= deadline))
    co_return fail(Problem::unexpected(PICTURE_TOO_SLOW));
  if (!*got) co_return fail(Problem::unexpected(PICTURE_DROPPED));
  Taken& taken = **got;
  if (!taken) co_return fail(Problem::unexpected(taken.error()));

  std::string url(PICTURE_PREFIX);
  // Encoded before the bytes are moved into the state below; after the move there would be nothing
  // dependable to encode.
  url += report::base64(*taken);
  {
    // Failed attempts return before this point, so they don't replace the picture already held.
    auto held = co_await call.state.picture.lock();
    *held = std::move(*taken);
  }
  co_return OrderedJson(std::move(url));
}

runtime::Task<Result<OrderedJson>> take_picture(call::Call call) {
  return take_picture_with(std::move(call), platform_snapshot(), PICTURE_WAIT);
}

runtime::Task<Result<OrderedJson>> drop_picture(call::Call call) {
  co_await state::drop_picture(call.state);
  co_return OrderedJson(nullptr);
}

runtime::Task<Result<OrderedJson>> send_feedback(call::Call call) {
  state::AppState& state = call.state;
  CO_LET(server, state.server());
  CO_LET(mac_id, co_await state::preview_id_of(state));

  CO_LET(picture, co_await state::picture_to_send(state, call.args.boolean("picture")));

  const Kind kind = kind_from(call.args.text("kind")).value_or(Kind::broke);
  // The note is checked while its body is built, so one that is too long or empty fails before any
  // request is made.
  CO_LET(note, body(mac_id, SOURCE, build::version, kind, call.args.text("text"), picture));
  std::string path(FEEDBACK_PATH);
  CO_LET(reply, co_await server->call(std::move(path), std::move(note), FEEDBACK_LIMIT));
  CO_CHECK(server::read_answer(reply.status, reply.body, FEEDBACK_MEMBER));

  // Reached only once the service's answer has been read without a problem; a failed send returns
  // above and skips this drop.
  co_await state::drop_picture(state);
  co_return OrderedJson(nullptr);
}

}  // namespace preview::feedback
