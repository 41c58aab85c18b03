#include "preview/state/app_state.hpp"

#include <utility>

#include "preview/ids/ids.hpp"
#include "preview/server/server.hpp"
#include "try/try.hpp"

namespace preview::state {

namespace {

Result<std::unique_ptr<server::Server>> make_server(std::string_view service_url) {
  return std::make_unique<server::Server>(TRY(server::Server::make(service_url)));
}

}  // namespace

AppState::AppState(std::string_view service_url, Seams seams)
    : seams(std::move(seams)), server_(make_server(service_url)) {}

AppState::~AppState() = default;

Result<server::Server*> AppState::server() const {
  if (!server_) return fail(server_.error());
  return server_->get();
}

runtime::Task<Result<std::string>> preview_id(AppState& state) {
  Result<std::string> id = co_await ids::preview_id(state.preview_id, *state.seams.ids);
  co_return id;
}

runtime::Task<Result<std::string>> session_id(AppState& state) {
  Result<std::string> id = co_await ids::session_id(state.session_id);
  co_return id;
}

}  // namespace preview::state
