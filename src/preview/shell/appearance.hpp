// Light or dark as the desktop prefers, for the window and for the page's prefers-color-scheme.
#pragma once

#include <cstdint>
#include <optional>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace preview::shell {

// The desktop's color-scheme setting as its settings portal gives it: 0 no preference,
// 1 dark, 2 light. Null when the value is not of that form.
std::optional<std::uint32_t> color_scheme(GVariant* value);

// Reads the desktop's preference once (without starting a portal that is not running, and
// briefly: the window waits for it) and follows its changes for as long as the connection lives.
// On the window's thread, before the window is shown.
void follow_desktop_appearance(GDBusConnection* session);

}  // namespace preview::shell
