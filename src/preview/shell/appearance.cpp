#include "preview/shell/appearance.hpp"

#include <string_view>

#include <gtk/gtk.h>

#include "glib_raii/owned.hpp"

namespace preview::shell {
namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SETTINGS = "org.freedesktop.portal.Settings";
constexpr const char* NAMESPACE = "org.freedesktop.appearance";
constexpr const char* KEY = "color-scheme";
constexpr std::uint32_t PREFER_DARK = 1;
// The window waits at most this long for the desktop's answer before it is shown.
constexpr int READ_TIMEOUT_MS = 250;

using Variant = glib_raii::Owned<GVariant, g_variant_unref>;

// GTK 3 draws its dark variant on this setting, and WebKit reports prefers-color-scheme from it.
void apply(std::optional<std::uint32_t> scheme) {
  if (!scheme) return;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", *scheme == PREFER_DARK, nullptr);
  }
}

void on_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                GVariant* parameters, gpointer) noexcept {
  const char* name_space = nullptr;
  const char* key = nullptr;
  GVariant* raw = nullptr;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &raw);
  Variant value(raw);
  if (std::string_view(name_space) == NAMESPACE && std::string_view(key) == KEY) {
    apply(color_scheme(value.get()));
  }
}

}  // namespace

std::optional<std::uint32_t> color_scheme(GVariant* value) {
  if (value == nullptr) return std::nullopt;
  // Read answers (v), holding the value once more wrapped in a variant.
  Variant held(g_variant_ref(value));
  while (g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT) ||
         g_variant_is_of_type(held.get(), G_VARIANT_TYPE("(v)"))) {
    Variant inner(g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)
                      ? g_variant_get_variant(held.get())
                      : g_variant_get_child_value(held.get(), 0));
    held = std::move(inner);
  }
  if (!g_variant_is_of_type(held.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(held.get());
}

void follow_desktop_appearance(GDBusConnection* session) {
  if (session == nullptr) return;
  g_dbus_connection_signal_subscribe(session, PORTAL, SETTINGS, "SettingChanged", PORTAL_PATH,
                                     NAMESPACE, G_DBUS_SIGNAL_FLAGS_NONE, on_changed, nullptr,
                                     nullptr);
  // Read, not ReadOne: every version of the portal has it.
  Variant answer(g_dbus_connection_call_sync(
      session, PORTAL, PORTAL_PATH, SETTINGS, "Read", g_variant_new("(ss)", NAMESPACE, KEY),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, READ_TIMEOUT_MS, nullptr, nullptr));
  apply(color_scheme(answer.get()));
}

}  // namespace preview::shell
