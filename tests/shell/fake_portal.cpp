/*
 * Answers the desktop portal's color-scheme setting on the session bus from a thread with its own
 * GLib main loop. The constructor returns once that thread has registered the object and asked for
 * the bus name, with the outcome in ready_. After that scheme_ is read and written on the loop's
 * thread: set() and the destructor hand their work to its context instead of touching the state
 * directly.
 */
#include "fake_portal.hpp"

#include <future>
#include <string_view>

#include <gio/gio.h>

namespace shell_test {
namespace {

constexpr const char* NAME = "org.freedesktop.portal.Desktop";
constexpr const char* PATH = "/org/freedesktop/portal/desktop";
constexpr const char* INTERFACE = "org.freedesktop.portal.Settings";

constexpr const char* XML = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
  </interface>
</node>)";

// Runs on the loop's thread; data is the address of scheme_ given at registration, so each Read
// sees the latest value. A different method, namespace or key gets the NotFound error.
void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  const char* name_space = nullptr;
  const char* key = nullptr;
  // The & in the format borrows both strings from parameters, so they are not freed here.
  g_variant_get(parameters, "(&s&s)", &name_space, &key);
  if (std::string_view(method) != "Read" ||
      std::string_view(name_space) != "org.freedesktop.appearance" ||
      std::string_view(key) != "color-scheme") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "no such setting");
    return;
  }
  const auto scheme = *static_cast<std::uint32_t*>(data);
  // As the portal answers Read: the value inside one more variant.
  g_dbus_method_invocation_return_value(
      invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme))));
}

}  // namespace

FakePortal::FakePortal(std::uint32_t color_scheme) : scheme_(color_scheme) {
  std::promise<bool> owned;
  auto ready = owned.get_future();
  thread_ = std::thread([this, &owned] {
    context_.reset(g_main_context_new());
    // GDBus delivers method calls to the context that is the thread's default at registration, so
    // this must come before the object is registered.
    g_main_context_push_thread_default(context_.get());
    loop_.reset(g_main_loop_new(context_.get(), FALSE));
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    bool ok = false;
    if (bus_) {
      const glib_raii::Owned<GDBusNodeInfo, g_dbus_node_info_unref> node(
          g_dbus_node_info_new_for_xml(XML, nullptr));
      static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
      // The object is in place before the name is requested, so a client that sees the name appear
      // can call Read at once.
      ok = g_dbus_connection_register_object(bus_.get(), PATH, node->interfaces[0], &vtable,
                                             &scheme_, nullptr, nullptr) != 0;
      const glib_raii::Owned<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
          bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", NAME, 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
      guint32 result = 0;
      if (reply) g_variant_get(reply.get(), "(u)", &result);
      // With flag 4 a name that is already owned gives a different result code at once instead of
      // a place in the queue, so ok becomes false.
      ok = ok && result == 1;  // the primary owner
    }
    owned.set_value(ok);
    // The loop runs even when ok is false, because set() and the destructor rely on it to carry
    // out what they queue.
    g_main_loop_run(loop_.get());
    g_main_context_pop_thread_default(context_.get());
  });
  ready_ = ready.get();
}

FakePortal::~FakePortal() {
  // The quit is queued on the loop's own context, so it is still carried out if it arrives before
  // the loop has begun to run. The join then waits for the thread to finish with the members.
  g_main_context_invoke(
      context_.get(),
      +[](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_.get());
  thread_.join();
}

void FakePortal::set(std::uint32_t color_scheme) {
  // This lives on the caller's stack while the other thread uses it, which is why set() waits for
  // done before returning.
  struct Change {
    FakePortal* portal;
    std::uint32_t scheme;
    std::promise<void> done;
  } change{this, color_scheme, {}};
  g_main_context_invoke(
      context_.get(),
      +[](gpointer data) {
        auto* change = static_cast<Change*>(data);
        // Stored before the signal goes out, so a client that answers the signal with a Read gets
        // the new value.
        change->portal->scheme_ = change->scheme;
        if (change->portal->bus_) {
          g_dbus_connection_emit_signal(
              change->portal->bus_.get(), nullptr, PATH, INTERFACE, "SettingChanged",
              g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                            g_variant_new_uint32(change->scheme)),
              nullptr);
        }
        // Fulfilled with or without a bus; otherwise set() would block forever when there is no
        // connection.
        change->done.set_value();
        return G_SOURCE_REMOVE;
      },
      &change);
  change.done.get_future().wait();
}

}  // namespace shell_test
