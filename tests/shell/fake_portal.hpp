// The desktop's settings portal as the session bus offers it, answering for the appearance only.
#pragma once

#include <cstdint>
#include <thread>

#include <gio/gio.h>

#include "glib_raii/owned.hpp"

namespace shell_test {

class FakePortal {
 public:
  // Owns the portal's name on the session bus, serving from a thread of its own.
  explicit FakePortal(std::uint32_t color_scheme);
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  // Whether the name is ours, so a program started now finds the portal.
  bool ready() const { return ready_; }
  // Changes the setting and tells the bus, as the desktop does when the person switches.
  void set(std::uint32_t color_scheme);

 private:
  void serve();

  std::uint32_t scheme_;
  glib_raii::Owned<GMainContext, g_main_context_unref> context_;
  glib_raii::Owned<GMainLoop, g_main_loop_unref> loop_;
  glib_raii::Object<GDBusConnection> bus_;
  bool ready_ = false;
  std::thread thread_;
};

}  // namespace shell_test
