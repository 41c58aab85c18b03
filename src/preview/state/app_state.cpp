#include "preview/state/app_state.hpp"

#include <utility>

#include "preview/ids/ids.hpp"
#include "preview/server/server.hpp"

namespace preview::state {

namespace {

Result<std::unique_ptr<server::Server>> make_server(std::string_view service_url,
                                                    const std::optional<std::string>& curl) {
  Result<server::Server> made =
      server::Server::make(service_url, curl.value_or(std::string(server::CURL)));
  if (!made) return fail(std::move(made).error());
  return std::make_unique<server::Server>(std::move(*made));
}

}  // namespace

AppState::AppState(std::string_view service_url, Seams seams)
    : seams(std::move(seams)), server_(make_server(service_url, this->seams.curl)) {}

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
