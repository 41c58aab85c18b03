// The desktop's settings portal as the session bus offers it, answering for the appearance only.
#pragma once

#include <cstdint>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusConnection GDBusConnection;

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
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  bool ready_ = false;
  std::thread thread_;
};

}  // namespace shell_test
