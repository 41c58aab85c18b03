/*
 * Passes the web view and the callback on to snapshot::take, which reports the picture.
 */
#include "preview/feedback/commands/feedback_commands.hpp"
#include "snapshot/snapshot.hpp"

namespace preview::feedback {

TakeSnapshot platform_snapshot() {
  return [](void* web_view, std::function<void(Taken)> done) {
    snapshot::take(web_view, std::move(done));
  };
}

}  // namespace preview::feedback
