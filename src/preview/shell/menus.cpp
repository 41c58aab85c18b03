/*
 * Builds the menu bar and ties its items and shortcuts to actions on the window. A choice travels
 * by name: the item or accelerator names an action such as "win.undo", GTK finds "undo" on the
 * window, and its handler runs with the window as user data. The Edit handlers go on from the
 * window to the web view, whose pointer install_menus stores there. A name has to agree in the
 * action table, the shortcuts and the menu items for a choice to arrive.
 */
#include "preview/shell/menus.hpp"

#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "build_config.hpp"
#include "glib_raii/owned.hpp"
#include "preview/shell/quit.hpp"

namespace preview::shell {
namespace {

struct Item {
  const char* label;
  const char* action;
};

struct Shortcut {
  const char* action;
  const char* accel;
};

using Menu = glib_raii::Object<GMenu>;

// Builds one group of items. g_menu_append copies both strings, so labels joined from temporary
// strings, such as "About " plus the product name, need to last only until this call returns.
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

// Null when no view has been stored. The window's data holds a plain pointer without a reference,
// so this does not keep the view alive.
WebKitWebView* view_of(gpointer data) {
  return WEBKIT_WEB_VIEW(g_object_get_data(G_OBJECT(data), "preview-web-view"));
}

void edit(gpointer window, const char* command) {
  if (WebKitWebView* view = view_of(window)) webkit_web_view_execute_editing_command(view, command);
}

void on_about(GSimpleAction*, GVariant*, gpointer window) noexcept {
  gtk_show_about_dialog(window_of(window), "program-name", build::product_name, "version",
                        build::version, nullptr);
}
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
// Reads the window's present state on each use, so it also undoes a maximise made from the title
// bar.
void on_zoom(GSimpleAction*, GVariant*, gpointer window) noexcept {
  GtkWindow* w = window_of(window);
  if (gtk_window_is_maximized(w)) {
    gtk_window_unmaximize(w);
  } else {
    gtk_window_maximize(w);
  }
}
// gtk_window_close raises delete-event as the title bar's button does, which lets on_delete in
// quit.cpp keep the window open; destroying the window here would skip that question.
void on_close(GSimpleAction*, GVariant*, gpointer window) noexcept {
  gtk_window_close(window_of(window));
}

// Names here carry no prefix: "undo" in this table is "win.undo" to the shortcuts and menu items,
// because the actions are added to the window. The first null after a handler means the action
// takes no parameter, the second that it has no state.
const GActionEntry ACTIONS[] = {
    {"about", on_about, nullptr, nullptr, nullptr, {}},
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

// The shortcuts a Mac user knows, with Control in place of Command.
const Shortcut SHORTCUTS[] = {
    {"win.hide", "<Control>h"},     {"win.quit", "<Control>q"},
    {"win.undo", "<Control>z"},     {"win.redo", "<Shift><Control>z"},
    {"win.cut", "<Control>x"},      {"win.copy", "<Control>c"},
    {"win.paste", "<Control>v"},    {"win.select-all", "<Control>a"},
    {"win.minimize", "<Control>m"}, {"win.close", "<Control>w"},
};

}  // namespace

std::expected<void, std::string> install_menus(GtkApplication* app, GtkApplicationWindow* window,
                                               WebKitWebView* view) {
  if (app == nullptr || window == nullptr || view == nullptr) {
    return std::unexpected(std::string("the menu bar needs the window and its web view"));
  }
  g_object_set_data(G_OBJECT(window), "preview-web-view", view);
  g_action_map_add_action_entries(G_ACTION_MAP(window), ACTIONS, G_N_ELEMENTS(ACTIONS), window);
  for (const Shortcut& shortcut : SHORTCUTS) {
    // The call takes a null-terminated list and replaces the accelerators the action had, so an
    // action with two rows in SHORTCUTS would keep only the later one.
    const char* accels[] = {shortcut.accel, nullptr};
    gtk_application_set_accels_for_action(app, shortcut.action, accels);
  }

  std::string name = build::product_name;
  Menu app_menu(g_menu_new());
  append_section(app_menu.get(), section({{("About " + name).c_str(), "win.about"}}));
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

  Menu bar(g_menu_new());
  append_submenu(bar.get(), build::product_name, app_menu);
  append_submenu(bar.get(), "Edit", edit_menu);
  append_submenu(bar.get(), "Window", window_menu);
  // The application takes its own reference to the bar, and the bar holds its submenus, so the
  // local owners may let go on return.
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
  // The window draws the bar itself only where the desktop does not show application menu bars.
  gtk_application_window_set_show_menubar(window, TRUE);
  return {};
}

}  // namespace preview::shell
