// orrin-preview: the app.
#include <string>

#include "embedded/page_assets.hpp"
#include "preview/shell/app.hpp"

namespace {

constexpr std::string_view NO_SUCH_COMMAND = "there is no command called ";

// Until the command dispatcher is wired in, every call is refused as an unknown command.
preview::Dispatch refuse_all() {
  return [](const std::string& name, const nlohmann::json&, std::shared_ptr<preview::Window>,
            preview::Settle settle) {
    settle(preview::Rejected{std::string(NO_SUCH_COMMAND) + name});
  };
}

}  // namespace

int main() {
  preview::shell::Startup startup;
  startup.assets = preview::shell::embedded::page_assets();
  startup.setup =
      [](const preview::shell::Setup&) -> std::expected<preview::Dispatch, std::string> {
    return refuse_all();
  };
  return preview::shell::run(startup);
}
