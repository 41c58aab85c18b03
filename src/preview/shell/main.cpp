// orrin-preview: the app.
#include <memory>

#include "build_config.hpp"
#include "embedded/page_assets.hpp"
#include "preview/commands/dispatch.hpp"
#include "preview/ids/store.hpp"
#include "preview/plan_doc/waitlist.hpp"
#include "preview/report/crash.hpp"
#include "preview/report/folder.hpp"
#include "preview/report/machine_facts.hpp"
#include "preview/shell/app.hpp"
#include "preview/shell/folder_picker.hpp"
#include "preview/state/app_state.hpp"
#include "runtime/child.hpp"
#include "runtime/runtime.hpp"

int main() {
  using namespace preview;
  // Made by the setup step and kept to the end; the runtime goes first, so no task outlives
  // the state it works on.
  std::unique_ptr<state::AppState> app_state;
  std::unique_ptr<runtime::Runtime> runtime;

  shell::Startup startup;
  startup.catch_crashes = report::catch_crashes;
  startup.assets = shell::embedded::page_assets();
  startup.setup = [&](const shell::Setup& setup) -> std::expected<Dispatch, std::string> {
    report::set_folder(setup.folder);
    state::Seams seams;
    seams.ids = ids::platform_store(setup.folder);
    seams.picker = std::make_shared<shell::GtkFolderPicker>(setup.window);
    seams.waitlist = std::make_shared<plan_doc::ProgramOpener>(plan_doc::xdg_open_path());
    seams.machine = std::make_shared<report::LinuxFacts>();
    app_state = std::make_unique<state::AppState>(build::service_url, std::move(seams));
    runtime = std::make_unique<runtime::Runtime>();
    return commands::make_dispatch(*app_state, *runtime);
  };
  startup.unsaved = [&] { return app_state && app_state->unsaved.load(); };
  // A signal ends curl and the other children with the app, rather than leaving them behind.
  runtime::end_children_on_signals();
  return shell::run(startup);
}
