#include "preview/shell/menus.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "build_config.hpp"
#include "glib_raii/owned.hpp"
#include "preview/shell/quit.hpp"
#include "text/fill.hpp"

namespace preview::shell {
namespace {

struct Item {
  const char* label;
  const char* action;
};

struct Shortcut {
  const char* action;
  const char* accel;
  const char* title;  // as the Keyboard Shortcuts window lists it
};

// A key the page itself answers, for the Keyboard Shortcuts window.
struct PageKey {
  const char* accel;
  const char* title;
};

// The page's dialogs, which a menu item opens by an event the page listens for.
constexpr std::string_view OPEN_DIALOG =
    "window.dispatchEvent(new CustomEvent(\"orrin-menu\", {detail: \"{}\"}))";
constexpr std::string_view SETTINGS_DIALOG = "settings";
constexpr std::string_view FEEDBACK_DIALOG = "feedback";
constexpr const char* BUILD_LINE = "Build {}";
constexpr const char* SHORTCUTS_TITLE = "Keyboard Shortcuts";

using Menu = glib_raii::Object<GMenu>;

Menu section(std::initializer_list<Item> items) {
  Menu menu(g_menu_new());
  for (const Item& item : items) g_menu_append(menu.get(), item.label, item.action);
  return menu;
}

// The menu holds its own reference to what it is given.
void append_section(GMenu* menu, const Menu& items) {
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(items.get()));
}

void append_submenu(GMenu* bar, const char* label, const Menu& menu) {
  g_menu_append_submenu(bar, label, G_MENU_MODEL(menu.get()));
}

GtkWindow* window_of(gpointer data) {
  return GTK_WINDOW(data);
}

WebKitWebView* view_of(gpointer data) {
  return WEBKIT_WEB_VIEW(g_object_get_data(G_OBJECT(data), "preview-web-view"));
}

void edit(gpointer window, const char* command) {
  if (WebKitWebView* view = view_of(window)) webkit_web_view_execute_editing_command(view, command);
}

void open_dialog(gpointer window, std::string_view dialog) {
  WebKitWebView* view = view_of(window);
  if (view == nullptr) return;
  const std::string script = text::fill(OPEN_DIALOG, {dialog});
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void on_about(GSimpleAction*, GVariant*, gpointer window) noexcept {
  const std::string build_line = text::fill(BUILD_LINE, {build::build_id});
  gtk_show_about_dialog(window_of(window), "program-name", build::product_name, "version",
                        build::version, "comments", build_line.c_str(), "logo-icon-name",
                        build::bundle_id, nullptr);
}
void on_settings(GSimpleAction*, GVariant*, gpointer window) noexcept {
  open_dialog(window, SETTINGS_DIALOG);
}
void on_feedback(GSimpleAction*, GVariant*, gpointer window) noexcept {
  open_dialog(window, FEEDBACK_DIALOG);
}
void on_shortcuts(GSimpleAction*, GVariant*, gpointer window) noexcept;
void on_hide(GSimpleAction*, GVariant*, gpointer window) noexcept {
  gtk_window_iconify(window_of(window));
}
void on_quit(GSimpleAction*, GVariant*, gpointer window) noexcept {
  quit_app(window_of(window));
}
void on_undo(GSimpleAction*, GVariant*, gpointer window) noexcept {
  edit(window, WEBKIT_EDITING_COMMAND_UNDO);
}
void on_redo(GSimpleAction*, GVariant*, gpointer window) noexcept {
  edit(window, WEBKIT_EDITING_COMMAND_REDO);
}
void on_cut(GSimpleAction*, GVariant*, gpointer window) noexcept {
  edit(window, WEBKIT_EDITING_COMMAND_CUT);
}
void on_copy(GSimpleAction*, GVariant*, gpointer window) noexcept {
  edit(window, WEBKIT_EDITING_COMMAND_COPY);
}
void on_paste(GSimpleAction*, GVariant*, gpointer window) noexcept {
  edit(window, WEBKIT_EDITING_COMMAND_PASTE);
}
void on_select_all(GSimpleAction*, GVariant*, gpointer window) noexcept {
  edit(window, WEBKIT_EDITING_COMMAND_SELECT_ALL);
}
void on_minimize(GSimpleAction*, GVariant*, gpointer window) noexcept {
  gtk_window_iconify(window_of(window));
}
void on_zoom(GSimpleAction*, GVariant*, gpointer window) noexcept {
  GtkWindow* w = window_of(window);
  if (gtk_window_is_maximized(w)) {
    gtk_window_unmaximize(w);
  } else {
    gtk_window_maximize(w);
  }
}
void on_close(GSimpleAction*, GVariant*, gpointer window) noexcept {
  gtk_window_close(window_of(window));
}

const GActionEntry ACTIONS[] = {
    {"about", on_about, nullptr, nullptr, nullptr, {}},
    {"settings", on_settings, nullptr, nullptr, nullptr, {}},
    {"feedback", on_feedback, nullptr, nullptr, nullptr, {}},
    {"shortcuts", on_shortcuts, nullptr, nullptr, nullptr, {}},
    {"hide", on_hide, nullptr, nullptr, nullptr, {}},
    {"quit", on_quit, nullptr, nullptr, nullptr, {}},
    {"undo", on_undo, nullptr, nullptr, nullptr, {}},
    {"redo", on_redo, nullptr, nullptr, nullptr, {}},
    {"cut", on_cut, nullptr, nullptr, nullptr, {}},
    {"copy", on_copy, nullptr, nullptr, nullptr, {}},
    {"paste", on_paste, nullptr, nullptr, nullptr, {}},
    {"select-all", on_select_all, nullptr, nullptr, nullptr, {}},
    {"minimize", on_minimize, nullptr, nullptr, nullptr, {}},
    {"zoom", on_zoom, nullptr, nullptr, nullptr, {}},
    {"close", on_close, nullptr, nullptr, nullptr, {}},
};

// The usual desktop shortcuts, with Control where macOS has Command. Each group is one section
// of the Keyboard Shortcuts window.
const Shortcut APP_SHORTCUTS[] = {
    {"win.settings", "<Control>comma", "Settings"},
    {"win.feedback", "<Shift><Control>f", "Send feedback"},
    {"win.shortcuts", "<Control>question", "Keyboard shortcuts"},
    {"win.hide", "<Control>h", "Hide the window"},
    {"win.quit", "<Control>q", "Quit"},
};
const Shortcut EDIT_SHORTCUTS[] = {
    {"win.undo", "<Control>z", "Undo"},   {"win.redo", "<Shift><Control>z", "Redo"},
    {"win.cut", "<Control>x", "Cut"},     {"win.copy", "<Control>c", "Copy"},
    {"win.paste", "<Control>v", "Paste"}, {"win.select-all", "<Control>a", "Select all"},
};
const Shortcut WINDOW_SHORTCUTS[] = {
    {"win.minimize", "<Control>m", "Minimize"},
    {"win.close", "<Control>w", "Close the window"},
};
const PageKey PAGE_KEYS[] = {
    {"Return", "Send your answer"},
    {"<Shift>Return", "Start a new line in your answer"},
    {"Tab", "Go to the next button or field"},
    {"<Shift>Tab", "Go to the previous button or field"},
    {"Escape", "Close the open dialog"},
};

GtkWidget* shortcut_group(const char* title) {
  return GTK_WIDGET(
      g_object_new(GTK_TYPE_SHORTCUTS_GROUP, "title", title, "visible", TRUE, nullptr));
}

void add_shortcut(GtkWidget* group, const char* accel, const char* title) {
  GtkWidget* shortcut = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SHORTCUT, "accelerator", accel,
                                                "title", title, "visible", TRUE, nullptr));
  gtk_container_add(GTK_CONTAINER(group), shortcut);
}

template <std::size_t N>
GtkWidget* shortcut_group(const char* title, const Shortcut (&shortcuts)[N]) {
  GtkWidget* group = shortcut_group(title);
  for (const Shortcut& shortcut : shortcuts) add_shortcut(group, shortcut.accel, shortcut.title);
  return group;
}

// Every key the app answers: the menus' shortcuts from the tables they are installed from, and
// the page's own keys.
void on_shortcuts(GSimpleAction*, GVariant*, gpointer window) noexcept {
  GtkWidget* shown =
      GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_WINDOW, "title", SHORTCUTS_TITLE, "transient-for",
                              window_of(window), "modal", TRUE, nullptr));
  GtkWidget* section = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SECTION, "section-name",
                                               "shortcuts", "visible", TRUE, nullptr));
  gtk_container_add(GTK_CONTAINER(shown), section);
  gtk_container_add(GTK_CONTAINER(section), shortcut_group(build::product_name, APP_SHORTCUTS));
  GtkWidget* page = shortcut_group("Interview");
  for (const PageKey& key : PAGE_KEYS) add_shortcut(page, key.accel, key.title);
  gtk_container_add(GTK_CONTAINER(section), page);
  gtk_container_add(GTK_CONTAINER(section), shortcut_group("Edit", EDIT_SHORTCUTS));
  gtk_container_add(GTK_CONTAINER(section), shortcut_group("Window", WINDOW_SHORTCUTS));
  gtk_widget_show(shown);
}

template <std::size_t N>
void set_accels(GtkApplication* app, const Shortcut (&shortcuts)[N]) {
  for (const Shortcut& shortcut : shortcuts) {
    const char* accels[] = {shortcut.accel, nullptr};
    gtk_application_set_accels_for_action(app, shortcut.action, accels);
  }
}

}  // namespace

std::expected<void, std::string> install_menus(GtkApplication* app, GtkApplicationWindow* window,
                                               WebKitWebView* view) {
  if (app == nullptr || window == nullptr || view == nullptr) {
    return std::unexpected(std::string("the menu bar needs the window and its web view"));
  }
  g_object_set_data(G_OBJECT(window), "preview-web-view", view);
  g_action_map_add_action_entries(G_ACTION_MAP(window), ACTIONS, G_N_ELEMENTS(ACTIONS), window);
  set_accels(app, APP_SHORTCUTS);
  set_accels(app, EDIT_SHORTCUTS);
  set_accels(app, WINDOW_SHORTCUTS);

  std::string name = build::product_name;
  Menu app_menu(g_menu_new());
  append_section(app_menu.get(), section({{("About " + name).c_str(), "win.about"}}));
  append_section(app_menu.get(),
                 section({{"Settings…", "win.settings"}, {"Feedback…", "win.feedback"}}));
  append_section(app_menu.get(), section({{("Hide " + name).c_str(), "win.hide"}}));
  append_section(app_menu.get(), section({{("Quit " + name).c_str(), "win.quit"}}));

  Menu edit_menu(g_menu_new());
  append_section(edit_menu.get(), section({{"Undo", "win.undo"}, {"Redo", "win.redo"}}));
  append_section(edit_menu.get(), section({{"Cut", "win.cut"},
                                           {"Copy", "win.copy"},
                                           {"Paste", "win.paste"},
                                           {"Select All", "win.select-all"}}));

  Menu window_menu(g_menu_new());
  append_section(window_menu.get(), section({{"Minimize", "win.minimize"}, {"Zoom", "win.zoom"}}));
  append_section(window_menu.get(), section({{"Close Window", "win.close"}}));

  Menu help_menu(g_menu_new());
  append_section(help_menu.get(), section({{"Keyboard Shortcuts", "win.shortcuts"},
                                           {("About " + name).c_str(), "win.about"}}));

  Menu bar(g_menu_new());
  append_submenu(bar.get(), build::product_name, app_menu);
  append_submenu(bar.get(), "Edit", edit_menu);
  append_submenu(bar.get(), "Window", window_menu);
  append_submenu(bar.get(), "Help", help_menu);
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
  gtk_application_window_set_show_menubar(window, TRUE);
  return {};
}

}  // namespace preview::shell
