// shell_probe: the app's start-up around the test page, for tests that watch it from outside.
// Its one argument says what to do: "window" (the default) shows the window and reports on it;
// "no-page" leaves the page document out; "setup-fails" has the setup step fail.
#include <cstdio>
#include <string>
#include <vector>

#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "embedded/shell_test_assets.hpp"
#include "glib_raii/owned.hpp"
#include "preview/shell/app.hpp"
#include "preview/shell/window.hpp"

namespace {

// Flushes each line, because stdout into a pipe is block buffered and a test waiting for a line
// would otherwise not see it in time.
void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Turns a menu into one line by calling itself for each section. A section with Undo and Redo
// followed by one with Cut gives "Undo, Redo | Cut": items are joined by commas, sections by bars.
std::string menu_text(GMenuModel* model) {
  std::string out;
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    if (const glib_raii::Object<GMenuModel> section(
            g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION));
        section) {
      if (!out.empty()) out += " | ";
      out += menu_text(section.get());
      continue;
    }
    glib_raii::Text label, action;
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s",
                                    static_cast<char**>(glib_raii::out(label)));
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s",
                                    static_cast<char**>(glib_raii::out(action)));
    // After an empty section the text already ends in " | ", so the check for a trailing space
    // keeps a stray comma out.
    if (!out.empty() && out.back() != ' ') out += ", ";
    out += label ? label.get() : "?";
    if (action) {
      const glib_raii::Strings accels(gtk_application_get_accels_for_action(
          GTK_APPLICATION(g_application_get_default()), action.get()));
      // As the menu shows it to the person.
      guint key = 0;
      GdkModifierType mods{};
      // Takes the first accelerator when an action has several. The key stays 0 when there is none
      // or it does not parse, and then no shortcut is added.
      if (accels && accels.get()[0]) gtk_accelerator_parse(accels.get()[0], &key, &mods);
      if (key != 0) {
        const glib_raii::Text shown(gtk_accelerator_get_label(key, mods));
        out += std::string(" (") + shown.get() + ")";
      }
    }
  }
  return out;
}

// Says the title, one line for each entry of the menu bar, and the minimum size. The window must
// be realized, since its X window is asked for below; watch() calls this once it is mapped.
void report_window(GtkWindow* window) {
  say(std::string("title: ") + gtk_window_get_title(window));
  GMenuModel* bar = gtk_application_get_menubar(GTK_APPLICATION(g_application_get_default()));
  for (int i = 0; bar && i < g_menu_model_get_n_items(bar); ++i) {
    glib_raii::Text label;
    g_menu_model_get_item_attribute(bar, i, G_MENU_ATTRIBUTE_LABEL, "s",
                                    static_cast<char**>(glib_raii::out(label)));
    const glib_raii::Object<GMenuModel> menu(
        g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU));
    say(std::string("menu ") + (label ? label.get() : "?") + ": " +
        (menu ? menu_text(menu.get()) : ""));
  }
  // Reads the size hints back from the X server, so the line shows what a window manager is told.
  // The hints start zeroed, so a window without them reports 0x0.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  XSizeHints hints{};
  long supplied = 0;
  XGetWMNormalHints(gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(window))),
                    gdk_x11_window_get_xid(surface), &hints, &supplied);
  say("minimum size: " + std::to_string(hints.min_width) + "x" + std::to_string(hints.min_height));
}

// After the page has loaded: Select All, Copy and Paste from the Edit menu's actions, moving
// the text of one field into another.
struct Editing {
  GtkWindow* window;
  WebKitWebView* view;
  // The step edit_step() takes next; it is raised as each step begins.
  int step = 0;
};

// Starts the script and returns without waiting. With no callback, its result and any script error
// are dropped.
void run_js(WebKitWebView* view, const char* code) {
  webkit_web_view_evaluate_javascript(view, code, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Takes one step per timer tick. Scripts and editing commands reach the page asynchronously, so
// the gap between ticks gives the focus, selection or copy time to take effect before the next
// step relies on it.
gboolean edit_step(gpointer data) {
  auto* editing = static_cast<Editing*>(data);
  auto act = [&](const char* action) {
    g_action_group_activate_action(G_ACTION_GROUP(editing->window), action, nullptr);
  };
  switch (editing->step++) {
    case 0:
      // Something the page would like kept, which an ephemeral context keeps nowhere.
      run_js(editing->view,
             "localStorage.setItem('kept', 'no'); document.getElementById('source').focus()");
      return G_SOURCE_CONTINUE;
    case 1:
      act("select-all");
      return G_SOURCE_CONTINUE;
    case 2:
      act("copy");
      return G_SOURCE_CONTINUE;
    case 3:
      run_js(editing->view, "document.getElementById('target').focus()");
      return G_SOURCE_CONTINUE;
    case 4:
      act("paste");
      return G_SOURCE_CONTINUE;
    default:
      // From step 5 on, each tick reads the target field, since the paste may land late. The step
      // is already raised when it is tested below, so reads run from step 5 to step 59, about five
      // and a half seconds at 100 ms each.
      webkit_web_view_evaluate_javascript(
          editing->view, "document.getElementById('target').value", -1, nullptr, nullptr, nullptr,
          +[](GObject* source, GAsyncResult* result, gpointer) {
            const glib_raii::Object<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
                WEBKIT_WEB_VIEW(source), result, nullptr));
            const glib_raii::Text text(value ? jsc_value_to_string(value.get()) : nullptr);
            // Static because the callback captures nothing and is shared by the repeated reads:
            // the text is said once, at the first read that finds the field filled.
            static bool pasted = false;
            if (text && *text && !pasted) say(std::string("pasted: ") + text.get());
            pasted = pasted || (text && *text);
          },
          nullptr);
      return editing->step < 60 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }
}

// The page's prefers-color-scheme, said each time it changes.
gboolean report_appearance(gpointer data) {
  auto& window = *static_cast<std::shared_ptr<preview::shell::ShellWindow>*>(data);
  // Without a view there is nothing left to ask, so the timer ends.
  if (!window->view()) return G_SOURCE_REMOVE;
  webkit_web_view_evaluate_javascript(
      window->view(), "matchMedia('(prefers-color-scheme: dark)').matches", -1, nullptr, nullptr,
      nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        const glib_raii::Object<JSCValue> value(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
        if (!value) return;
        // Starts empty, so the first answer is always said. After that a line comes only when the
        // answer differs from the one before.
        static std::string last;
        std::string now = jsc_value_to_boolean(value.get()) ? "dark" : "light";
        if (now != last) say("appearance: " + now);
        last = now;
      },
      nullptr);
  return G_SOURCE_CONTINUE;
}

// Polls until the window is mapped and the page has stopped loading, reports once, and then starts
// the two repeating timers. Returning G_SOURCE_REMOVE keeps the report from being said twice.
gboolean watch(gpointer data) {
  auto& window = *static_cast<std::shared_ptr<preview::shell::ShellWindow>*>(data);
  WebKitWebView* view = window->view();
  if (!view) return G_SOURCE_REMOVE;
  auto* root = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  if (!gtk_widget_get_mapped(GTK_WIDGET(root)) || webkit_web_view_is_loading(view)) {
    return G_SOURCE_CONTINUE;
  }
  report_window(root);
  say(std::string("page: ") + webkit_web_view_get_uri(view));
  g_timeout_add(100, edit_step, new Editing{root, view});
  g_timeout_add(100, report_appearance, new std::shared_ptr<preview::shell::ShellWindow>(window));
  // Comes after the window and page lines, so a reader that has seen it already has those.
  say("shown");
  return G_SOURCE_REMOVE;
}

// Answers each call with its own arguments, whatever the method name, so a page gets a reply
// without any real back end.
preview::Dispatch echo() {
  return [](const std::string&, const nlohmann::json& args, std::shared_ptr<preview::Window>,
            preview::Settle settle) { settle(nlohmann::ordered_json(args)); };
}

std::vector<preview::shell::Asset> without_page() {
  std::vector<preview::shell::Asset> kept;
  for (const auto& asset : preview::shell::embedded::shell_test_assets()) {
    // Drops just the page document; the other assets are still served, so it is the page alone
    // that is missing.
    if (asset.path != "/preview.html") kept.push_back(asset);
  }
  return kept;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "window";
  // Static, so the list lives until the process ends, whether or not Assets keeps a reference to
  // it. It is built in each mode, though only "no-page" uses it.
  static const std::vector<preview::shell::Asset> no_page = without_page();

  preview::shell::Startup startup;
  // Prints a line in place of installing a real hook, so its position in the output shows when
  // start-up reached this step.
  startup.catch_crashes = [] { say("crash hook installed"); };
  startup.assets = mode == "no-page" ? preview::shell::Assets(no_page)
                                     : preview::shell::embedded::shell_test_assets();
  startup.setup =
      [mode](const preview::shell::Setup& setup) -> std::expected<preview::Dispatch, std::string> {
    // Fails before anything else is said, so in this mode neither the settings folder nor the
    // window is reported.
    if (mode == "setup-fails") return std::unexpected(std::string("the test's setup step said no"));
    say("settings folder: " + setup.folder.string());
    // Setup hands over the general window type, while watch() needs the shell's own type to reach
    // the web view.
    auto window = std::dynamic_pointer_cast<preview::shell::ShellWindow>(setup.window);
    if (!window) return std::unexpected(std::string("the window is not the shell's"));
    // The timer can fire only when the main loop runs, so nothing is reported from inside setup
    // itself.
    g_timeout_add(50, watch, new std::shared_ptr<preview::shell::ShellWindow>(window));
    return echo();
  };
  int status = preview::shell::run(startup);
  // Said after run() has returned, with the same status the process then exits with, so a test can
  // compare the two.
  say("exit " + std::to_string(status));
  return status;
}
