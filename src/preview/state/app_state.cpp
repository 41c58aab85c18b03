/*
 * Hands commands what they need from the shared state: a service client built once at
 * construction, two IDs, and the last picture. interviewer stops at the first part that fails, so
 * a refused service URL is reported before either ID is asked for. Guarded fields are reached by
 * awaiting their locks, each let go when its accessor is destroyed.
 */
#include "preview/state/app_state.hpp"

#include <utility>

#include "preview/ids/ids.hpp"
#include "preview/server/interviewer.hpp"
#include "preview/server/server.hpp"
#include "try/try.hpp"

namespace preview::state {

namespace {

Result<std::unique_ptr<server::Server>> make_server(std::string_view service_url,
                                                    const std::optional<std::string>& curl) {
  return std::make_unique<server::Server>(
      TRY(server::Server::make(service_url, curl.value_or(std::string(server::CURL)))));
}

}  // namespace

// Reads curl from this->seams, since the parameter has already been moved from; seams must stay
// declared before server_ in the class so that it is initialised first.
AppState::AppState(std::string_view service_url, Seams seams)
    : seams(std::move(seams)), server_(make_server(service_url, this->seams.curl)) {}

// Defined here, where Server is a complete type, as the unique_ptr in server_ needs.
AppState::~AppState() = default;

Result<server::Server*> AppState::server() const {
  if (!server_) return fail(server_.error());
  return server_->get();
}

runtime::Task<Result<std::string>> preview_id_of(AppState& state) {
  std::string run_only;
  Result<std::string> id =
      co_await ids::preview_id_in(state.preview_id, *state.seams.ids, &run_only);
  // An empty run_only leaves an earlier note in place.
  if (!run_only.empty()) *co_await state.id_note.lock() = std::move(run_only);
  co_return id;
}

runtime::Task<std::optional<std::string>> take_id_note(AppState& state) {
  auto held = co_await state.id_note.lock();
  co_return std::exchange(*held, std::nullopt);
}

runtime::Task<Result<std::string>> session_id_of(AppState& state) {
  Result<std::string> id = co_await ids::session_id_in(
      state.session_id, state.seams.random_source.value_or(std::string(ids::RANDOM_SOURCE)));
  co_return id;
}

runtime::Task<Result<server::Interviewer>> interviewer(AppState& state) {
  CO_LET(server, state.server());
  CO_LET(preview, co_await preview_id_of(state));
  CO_LET(session, co_await session_id_of(state));
  co_return server::Interviewer(*server, std::move(preview), std::move(session));
}

runtime::Task<Result<std::optional<Picture>>> picture_to_send(AppState& state, bool wanted) {
  if (!wanted) co_return std::nullopt;
  auto held = co_await state.picture.lock();
  if (!*held) co_return fail(Problem::unexpected(NO_PICTURE));
  co_return *held;
}

runtime::Task<void> drop_picture(AppState& state) {
  auto held = co_await state.picture.lock();
  held->reset();
}

}  // namespace preview::state
