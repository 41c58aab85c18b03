// orrin-preview: the app.
#include <cstdlib>
#include <memory>

#include <glib.h>

#include "build_config.hpp"
#include "embedded/page_assets.hpp"
#include "preview/commands/dispatch.hpp"
#include "preview/ids/store.hpp"
#include "preview/local_service/local_service.hpp"
#include "preview/plan_doc/waitlist.hpp"
#include "preview/report/crash.hpp"
#include "preview/report/folder.hpp"
#include "preview/report/machine_facts.hpp"
#include "preview/server/server.hpp"
#include "preview/shell/app.hpp"
#include "preview/shell/clipboard.hpp"
#include "preview/shell/folder_picker.hpp"
#include "preview/state/app_state.hpp"
#include "runtime/child.hpp"
#include "runtime/runtime.hpp"

namespace {
// Where the output of the service the app starts goes, in the user's state folder.
constexpr const char* SERVICE_LOG = "service.log";
}  // namespace

int main() {
  using namespace preview;
  // Made by the setup step and kept to the end; the runtime goes first, so no task outlives
  // the state it works on.
  std::unique_ptr<state::AppState> app_state;
  std::unique_ptr<runtime::Runtime> runtime;
  // The service this app starts for itself, when its address is this computer's and nobody
  // answers there; stopped when the app ends.
  std::shared_ptr<local_service::LocalService> service;

  shell::Startup startup;
  startup.catch_crashes = report::catch_crashes;
  startup.assets = shell::embedded::page_assets();
  startup.setup = [&](const shell::Setup& setup) -> std::expected<Dispatch, std::string> {
    report::set_folder(setup.folder);
    state::Seams seams;
    seams.ids = ids::platform_store(setup.folder);
    seams.picker = std::make_shared<shell::GtkFolderPicker>(setup.window);
    seams.clipboard = std::make_shared<shell::GtkClipboard>(setup.window);
    seams.waitlist = std::make_shared<plan_doc::ProgramOpener>(plan_doc::xdg_open_path());
    seams.machine = std::make_shared<report::LinuxFacts>();
    app_state = std::make_unique<state::AppState>(build::service_url, std::move(seams));
    if (auto server = app_state->server()) {
      const std::filesystem::path log =
          std::filesystem::path(g_get_user_state_dir()) / build::bundle_id / SERVICE_LOG;
      service = local_service::for_url(build::service_url,
                                       std::getenv(local_service::START_VARIABLE.data()), log);
      if (service) {
        service->start();
        (*server)->wait_for(service);
      }
    }
    runtime = std::make_unique<runtime::Runtime>();
    return commands::make_dispatch(*app_state, *runtime);
  };
  startup.unsaved = [&] { return app_state && app_state->unsaved.load(); };
  // A signal ends curl and the other children with the app, rather than leaving them behind;
  // the service it started is stopped as Quit stops it.
  runtime::end_children_on_signals(local_service::stop_from_signal);
  const int status = shell::run(startup);
  if (service) service->stop();
  return status;
}
