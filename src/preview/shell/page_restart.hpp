// Starts the page again when its web process ends unexpectedly, until it keeps ending.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string_view>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace preview::shell {

inline constexpr std::string_view PAGE_RESTARTED =
    "The page in this window stopped unexpectedly, so Orrin Preview started it again. Your "
    "conversation with Orrin is back, as far as it had gone.";
inline constexpr std::string_view PAGE_STOPPED = "Orrin Preview's page keeps stopping";
inline constexpr std::string_view PAGE_STOPPED_TEXT =
    "The page in this window stopped unexpectedly several times in a short while, so Orrin "
    "Preview hasn't started it again. You can try once more, or quit Orrin Preview.";
inline constexpr std::string_view CLOSE = "Close";
// Not TRY_AGAIN: <netdb.h> defines that.
inline constexpr std::string_view TRY_AGAIN_BUTTON = "Try Again";
inline constexpr std::string_view QUIT = "Quit Orrin Preview";

// Whether a page that has just ended is started again: not when it ended twice already in the
// minute before, so a page that ends at every load stops after its third end.
class Restarts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t ENDS_BEFORE = 2;
  static constexpr std::chrono::seconds WITHIN{60};

  bool again(Clock::time_point ended);
  // The person asked for another try: the ends so far no longer count.
  void forget() { ends_.clear(); }

 private:
  std::deque<Clock::time_point> ends_;
};

// The window's content: the view, a notice above it that says the page was started again, and
// in the view's place, once the page keeps ending, a message with Try Again and Quit. An end
// the app asked for itself (webkit_web_view_terminate_web_process) is left alone. The page
// started again asks the native side for the interview as it stands. `restarted` runs on the
// window's thread each time the page is started again, before it loads.
GtkWidget* watch_page(WebKitWebView* view, std::function<void()> restarted);

}  // namespace preview::shell
