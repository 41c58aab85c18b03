// The menu bar: the app, Edit, Window and Help menus with their usual actions and shortcuts.
#pragma once

#include <expected>
#include <string>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkApplicationWindow GtkApplicationWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace preview::shell {

// Installs the menu bar as the application's menu, its window actions on `window`, whose Edit
// items act on `view`'s editing commands.
std::expected<void, std::string> install_menus(GtkApplication* app, GtkApplicationWindow* window,
                                               WebKitWebView* view);

}  // namespace preview::shell
