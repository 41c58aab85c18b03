#include "preview/feedback/commands/feedback_commands.hpp"

namespace preview::feedback {

namespace {
constexpr std::string_view NO_WEB_VIEW = "Orrin's window had no web view to take a picture of";
}

// A build without the window has no web view to take a picture of.
TakeSnapshot platform_snapshot() {
  return [](void*, std::function<void(Taken)> done) {
    done(std::unexpected(std::string(NO_WEB_VIEW)));
  };
}

}  // namespace preview::feedback
