/*
 * Starts the process, opens the one window and runs the GTK loop. run builds the page context,
 * then run_app checks the folders, sets up GTK, registers the application and enters the loop; the
 * window is only made once the activate signal reaches on_activate. A Launch on run_app's stack
 * carries the context and start-up hooks into that handler, and the window or an error back out.
 * Failures travel up as strings to run, which prints them and picks the exit status.
 */
#include "preview/shell/app.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "build_config.hpp"
#include "glib_raii/owned.hpp"
#include "preview/shell/appearance.hpp"
#include "preview/shell/bridge.hpp"
#include "preview/shell/context.hpp"
#include "preview/shell/menus.hpp"
#include "preview/shell/page_restart.hpp"
#include "preview/shell/quit.hpp"
#include "preview/shell/site.hpp"
#include "preview/shell/web_view.hpp"
#include "preview/shell/window.hpp"
#include "text/fill.hpp"
#include "try/try.hpp"

namespace preview::shell {
namespace {

constexpr int WIDTH = 1180;
constexpr int HEIGHT = 760;
constexpr int MIN_WIDTH = 860;
constexpr int MIN_HEIGHT = 560;

constexpr std::string_view NO_DISPLAY = "there is no display to open the window on";
constexpr std::string_view NO_FOLDER = "the settings folder couldn't be determined";
// The folders GLib, GTK and WebKit write into; one that names a file ends them in a trap.
constexpr std::array<const char*, 4> XDG_FOLDERS = {"XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                    "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
constexpr std::string_view UNUSABLE_FOLDER = "{} names a folder that can't be used: {}: {}";

// Each folder named is one already, or can be made where the nearest thing that exists on its
// path is a folder. Relative names are ignored, as GLib ignores them.
std::expected<void, std::string> check_xdg_folders() {
  for (const char* variable : XDG_FOLDERS) {
    const char* value = std::getenv(variable);
    if (value == nullptr || !g_path_is_absolute(value)) continue;
    std::filesystem::path at(value);
    std::error_code error;
    // Climbs to the nearest thing that exists. For /home/a/new/conf with only /home/a present, two
    // not_found steps reach /home/a, a directory, and the variable passes. If /home/a/new is a
    // plain file, the climb stops there with an error.
    for (;;) {
      const auto status = std::filesystem::status(at, error);
      if (status.type() == std::filesystem::file_type::directory) break;
      if (status.type() != std::filesystem::file_type::not_found) {
        // A plain file gives a status without an error, so the reason is supplied here; a failure
        // such as denied permission brings its own.
        const std::string why = error ? error.message() : std::strerror(ENOTDIR);
        return std::unexpected(text::fill(UNUSABLE_FOLDER, {variable, at.string(), why}));
      }
      // The root is its own parent, so without this stop the climb would never end.
      if (!at.has_relative_path()) break;
      at = at.parent_path();
    }
  }
  return {};
}

// Outlives the loop, since on_activate holds a bare pointer to it. A non-null window means the app
// is already open; a set error means the start has failed and is not tried again.
struct Launch {
  const Context& context;
  const Startup& startup;
  GtkApplicationWindow* window = nullptr;
  std::optional<std::string> error;
};

std::expected<void, std::string> open_window(GtkApplication* app, Launch& launch) {
  follow_desktop_appearance(g_application_get_dbus_connection(G_APPLICATION(app)));
  GtkWidget* window = gtk_application_window_new(app);
  // Recorded before the steps that can fail, so on_activate can destroy a half-built window.
  launch.window = GTK_APPLICATION_WINDOW(window);
  gtk_window_set_title(GTK_WINDOW(window), build::product_name);
  gtk_window_set_default_size(GTK_WINDOW(window), WIDTH, HEIGHT);
  // A size request on a top-level window acts as its minimum size.
  gtk_widget_set_size_request(window, MIN_WIDTH, MIN_HEIGHT);
  guard_quit(GTK_WINDOW(window), launch.startup.unsaved);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  // In the middle of the screen where the window system lets the app say so (X11).
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

  WebKitWebView* view = make_web_view(launch.context);
  GtkWidget* content = watch_page(view, launch.startup.page_restarted);
  gtk_container_add(GTK_CONTAINER(window), content);
  // Nothing appears yet: the window itself stays hidden until gtk_window_present, after setup has
  // succeeded.
  gtk_widget_show(content);
  auto shell_window = ShellWindow::make(view);

  Setup setup{TRY(settings_folder()), shell_window};
  // Calling an empty std::function would throw, and through the noexcept on_activate that would
  // end the process.
  if (!launch.startup.setup) return std::unexpected(std::string("there is no setup step"));
  Dispatch dispatch = TRY(launch.startup.setup(setup));
  TRY(install_menus(app, launch.window, view));
  // Attached before the load below, so the page's first script already finds the handler.
  attach_bridge(view, std::move(dispatch), shell_window);

  webkit_web_view_load_uri(view, std::string(PAGE_URI).c_str());
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return {};
}

void on_activate(GtkApplication* app, gpointer data) noexcept {
  auto& launch = *static_cast<Launch*>(data);
  // A second start of the app shows the window it already has.
  if (launch.window) {
    gtk_window_present(GTK_WINDOW(launch.window));
    return;
  }
  if (launch.error) return;
  if (auto opened = open_window(app, launch); !opened) {
    // Put before whatever reason open_window gives, so a missing hook reads "the setup step
    // failed: there is no setup step".
    launch.error = "the setup step failed: " + opened.error();
    if (launch.window) gtk_widget_destroy(GTK_WIDGET(launch.window));
    launch.window = nullptr;
    g_application_quit(G_APPLICATION(app));
  }
}

std::expected<void, std::string> run_app(const Context& context, const Startup& startup) {
  TRY(check_xdg_folders());
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string(NO_DISPLAY));
  // The installed icon is named after the app ID, as the desktop entry is.
  gtk_window_set_default_icon_name(build::bundle_id);
  glib_raii::Object<GtkApplication> app(
      gtk_application_new(build::bundle_id, G_APPLICATION_DEFAULT_FLAGS));
  Launch launch{context, startup, nullptr, std::nullopt};
  g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), &launch);
  glib_raii::Error error;
  // Registering here yields the reason as text, where g_application_run would give back only a
  // status. When another instance already owns the ID, the run below passes the activation to it
  // and returns, so this process opens no window.
  if (!g_application_register(G_APPLICATION(app.get()), nullptr, glib_raii::out(error))) {
    return std::unexpected(std::string(error->message));
  }
  // No command-line options: the app reads none of its own.
  int status = g_application_run(G_APPLICATION(app.get()), 0, nullptr);
  // Looked at before the status, because g_application_quit ends the loop normally and a failed
  // start would otherwise pass for success.
  if (launch.error) return std::unexpected(*launch.error);
  if (status != 0)
    return std::unexpected("the event loop ended with status " + std::to_string(status));
  return {};
}

}  // namespace

// Only composes the path and creates nothing: a configuration folder of /home/a/.config gives
// /home/a/.config/ followed by the bundle identifier.
std::expected<std::filesystem::path, std::string> settings_folder() {
  const char* config = g_get_user_config_dir();
  if (config == nullptr || !g_path_is_absolute(config)) {
    return std::unexpected(std::string(NO_FOLDER));
  }
  return std::filesystem::path(config) / build::bundle_id;
}

int run(const Startup& startup) {
  if (startup.catch_crashes) startup.catch_crashes();
  auto context = build_context(startup.assets);
  if (!context) {
    std::fprintf(stderr, "%s\n", text::fill(CONTEXT_FAILED, {context.error()}).c_str());
    return 101;
  }
  // The context is passed by reference and stays owned here until the loop has ended.
  if (auto ran = run_app(*context, startup); !ran) {
    std::fprintf(stderr, "%s\n", text::fill(COULD_NOT_START, {ran.error()}).c_str());
    return 1;
  }
  return 0;
}

}  // namespace preview::shell
