/*
 * Runs the real app on an X display and drives it from outside: xdotool presses the keys, and the
 * page's text comes back through the clipboard. RunningApp's constructor prepares a temporary
 * home, the environment and, if wanted, a service on a free port with a Recorder in front of it on
 * the app's port. start() must succeed before the calls that use the window. What the recorder has
 * kept tells say() that a message reached the service, and waiting is done by polling with
 * wait_for().
 */
#include "real_app.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace shell_test {

using namespace std::chrono_literals;
using nlohmann::json;

// The port is left at 0 in the bind, so the kernel picks a free one, which getsockname reads back.
// The socket is closed again so that the service can bind the port itself.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// Checks the condition before the clock, so it is tried at least once even with a limit of zero.
// The limit is looked at only between tries, so a slow condition can run past it.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Nothing means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void choose_folder(unsigned long chooser, const std::filesystem::path& folder,
                   const std::string& title) {
  xdotool({"windowfocus", "--sync", std::to_string(chooser)});
  xdotool({"key", "ctrl+l"});
  xdotool({"type", "--delay", "15", folder.string() + "/"});
  xdotool({"key", "Return"});
  // Success is judged by the chooser's title leaving the screen. Each round waits up to 3 seconds
  // and then presses Return again; after the third it returns without saying that it failed, so
  // callers must check the outcome themselves.
  for (int again = 0; again < 3; ++again) {
    if (wait_for([&] { return !window_titled(title).has_value(); }, 3s)) return;
    xdotool({"windowfocus", "--sync", std::to_string(chooser), "key", "Return"});
  }
}

bool settled(XScreen& screen, unsigned long window) {
  std::vector<std::uint8_t> last;
  auto still_since = std::chrono::steady_clock::now();
  return wait_for([&] {
    auto picture = screen.picture(window);
    if (!picture) return false;
    auto now = blocks(*picture);
    // The first picture is compared with an empty one and so counts as a change. Each change
    // restarts the clock: if the last came at 1.0 s, the window counts as still just after 1.7 s.
    if (!same_picture(now, last)) {
      last = now;
      still_since = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - still_since > 700ms;
  });
}

int xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, environment({})).status;
}

int quit_anyway(Child& app, unsigned long window) {
  xdotool({"windowfocus", "--sync", std::to_string(window), "key", "ctrl+q"});
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Here -1 means the app is still running. It may end at once or ask first, so each round
    // checks for both until 30 seconds have passed.
    const int status = app.wait(200ms);
    if (status != -1) return status;
    auto found = run_program(
        {"/usr/bin/xdotool", "search", "--onlyvisible", "--name", QUIT_QUESTION}, environment({}));
    if (found.status != 0) continue;
    // Cancel has the focus; Quit Anyway is next.
    xdotool({"windowfocus", "--sync", found.out.substr(0, found.out.find('\n')), "key", "Tab",
             "Return"});
    return app.wait();
  }
  return -1;
}

std::optional<unsigned long> window_titled(const std::string& title) {
  // xdotool matches the name as a pattern. Without the anchors, the app's title would also match
  // inside the title of its quit question.
  auto found =
      run_program({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"},
                  environment({}));
  if (found.status != 0) return std::nullopt;
  try {
    // stoul stops at the line end, so the first of several ids is taken. Output with no number
    // throws, which is turned into no window.
    return std::stoul(found.out);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string page_text(const std::string& window) {
  xdotool({"windowfocus", "--sync", window, "key", "ctrl+a", "ctrl+c"});
  auto copied = run_program({"/usr/bin/xclip", "-o", "-selection", "clipboard"}, environment({}));
  return copied.status == 0 ? copied.out : "";
}

bool type_into_field(XScreen& screen, unsigned long window, const std::string& words) {
  const auto id = std::to_string(window);
  for (int attempt = 0; attempt < 5; ++attempt) {
    xdotool({"windowfocus", "--sync", id});
    xdotool({"type", "--delay", "15", words});
    // In a focused field ctrl+a selects the field's own text, so the copy is what it holds. It is
    // read only once the window stands still: a key still on its way after a ctrl+a would
    // replace the selected text.
    if (wait_for([&] { return settled(screen, window) && page_text(id) == words; }, 20s)) {
      return true;
    }
    // Clears what did arrive; otherwise a field left holding "Ad" would become "AdAda" on the next
    // try.
    xdotool({"windowfocus", "--sync", id, "key", "ctrl+a", "BackSpace"});
  }
  return false;
}

// Each POST is handled in a fixed order: refused if its path is set to fail, held if its path is
// on hold, then passed on. It is kept only after the service has answered, so count() leaves out
// requests that ended here with 500 or 502.
Recorder::Recorder(int service_port) : service_("127.0.0.1", service_port) {
  // A service silent for longer than 130 seconds counts as giving no answer, and the app then gets
  // a 502.
  service_.set_read_timeout(130, 0);
  server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    {
      std::unique_lock lock(mutex_);
      if (std::ranges::find(failing_, request.path) != failing_.end()) {
        response.status = 500;
        return;
      }
      if (holding_ == request.path) {
        ++held_;
        // Waiting gives up the mutex, so held(), seen() and release() still work while a request
        // stands here.
        released_.wait(lock, [&] { return holding_ != request.path; });
        --held_;
      }
    }
    // Sent after the lock's scope has closed, so a slow answer does not block the test's own calls
    // to the recorder.
    auto answer = service_.Post(request.path, request.body, "application/json");
    if (!answer) {
      response.status = 502;
      return;
    }
    response.status = answer->status;
    response.set_content(answer->body, "application/json");
    std::lock_guard lock(mutex_);
    // Parsing without exceptions turns a malformed body into a discarded value, so the request is
    // still kept.
    seen_.push_back({request.path, json::parse(request.body, nullptr, false),
                     json::parse(answer->body, nullptr, false)});
  });
  // Binds here and not in the thread, so listening() is already right when the constructor
  // returns. If the port is taken, no thread is started.
  listening_ = server_.bind_to_port("127.0.0.1", APP_PORT);
  if (listening_) thread_ = std::thread([this] { server_.listen_after_bind(); });
}

Recorder::~Recorder() {
  // Held requests must be let go first: a handler still waiting would keep the server's thread
  // from finishing, and the join below would hang.
  release();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::vector<Recorder::Seen> Recorder::seen() {
  std::lock_guard lock(mutex_);
  // Returns a copy, so a caller can go through it while new requests come in.
  return seen_;
}

void Recorder::fail(const std::string& path) {
  std::lock_guard lock(mutex_);
  failing_.push_back(path);
}

void Recorder::hold(const std::string& path) {
  std::lock_guard lock(mutex_);
  holding_ = path;
}

void Recorder::release() {
  {
    std::lock_guard lock(mutex_);
    holding_.reset();
  }
  released_.notify_all();
}

std::size_t Recorder::held() {
  std::lock_guard lock(mutex_);
  return held_;
}

std::size_t Recorder::count(const std::string& path) {
  std::size_t n = 0;
  // Uses seen(), which takes the mutex itself; holding the lock around this loop would deadlock.
  for (const auto& s : seen()) n += s.path == path;
  return n;
}

std::string prompt_of(const Recorder::Seen& seen) {
  // A body that did not parse is not an object, so it gives an empty prompt too.
  if (!seen.body.is_object() || !seen.body.contains("messages")) return "";
  return seen.body["messages"][0].value("content", "");
}

LocalService::LocalService(const std::filesystem::path& data, const std::vector<std::string>& env)
    : port_(free_port()),
      child_(std::make_unique<Child>(
          std::vector<std::string>{PREVIEW_SERVICE, "--port", std::to_string(port_), "--data",
                                   data.string()},
          env)) {
  httplib::Client probe("127.0.0.1", port_);
  // Any HTTP reply counts as started, whatever its status; only a failed connection keeps the wait
  // going.
  started_ = wait_for([&] { return bool(probe.Get("/")); });
}

namespace {

const std::string WINDOW_TITLE = "Orrin Preview";

// Whether the picture shows more than one colour: a still window may still be blank.
bool drawn(const XScreen::Picture& picture) {
  const auto grey = blocks(picture);
  std::size_t marked = 0;
  // Takes the last block as the background and counts blocks more than 24 levels away from it.
  // Over 2% must differ: of 1000 blocks, 21 are enough and 20 are not.
  for (auto level : grey) marked += std::abs(int(level) - int(grey.back())) > 24;
  return marked * 50 > grey.size();
}

}  // namespace

RunningApp::RunningApp(AppSetup setup) : setup_(setup) {
  const auto& home = home_.path();
  std::map<std::string, std::string> changes = {
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_STATE_HOME", (home / "state").string()},
      // Screen readers, and the tests' probe, read the app over AT-SPI.
      {"NO_AT_BRIDGE", ""}};
  if (setup.documents) {
    std::filesystem::create_directories(home / "Documents");
    std::filesystem::create_directories(home / "config");
    std::ofstream(home / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
  }
  if (setup.icon) {
    const auto icons = home / "share" / "icons" / "hicolor" / "scalable" / "apps";
    std::filesystem::create_directories(icons);
    std::filesystem::copy_file(APP_ICON, icons / "com.orrinapp.preview.svg");
    // Setting this variable replaces the default folders, so /usr/share is added back to keep the
    // system's own data reachable.
    changes["XDG_DATA_DIRS"] = (home / "share").string() + ":/usr/share";
  }
  if (setup.own_service) {
    const char* path = std::getenv("PATH");
    // Put in front, so the service built for the tests is found before another of the same name.
    changes["PATH"] = std::filesystem::path(PREVIEW_SERVICE).parent_path().string() + ":" +
                      (path ? path : "/usr/bin:/bin");
    changes["ORRIN_PREVIEW_START_SERVICE"] = "";
  }
  env_ = environment(changes);
  if (setup.service) {
    service_ = std::make_unique<LocalService>(service_data(), env_);
    // Without a started service there is no recorder, and start() reports the failure. say() and
    // recorder() need one, so they belong to setups with the service.
    if (service_->started()) recorder_ = std::make_unique<Recorder>(service_->port());
  }
}

::testing::AssertionResult RunningApp::start() {
  if (service_ && !service_->started()) {
    return ::testing::AssertionFailure() << "the service did not start";
  }
  if (port_taken()) {
    return ::testing::AssertionFailure() << "port " << APP_PORT << " is taken on this machine";
  }
  if (!screen_.ok()) return ::testing::AssertionFailure() << "no display";
  // The listener outlives the app, so a second start() uses the one already running. It must have
  // said it is listening before the app is launched.
  if (setup_.screen_reader && !listener_) {
    listener_ = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/python3", ATSPI_PROBE, "listen"}, environment({}));
    if (!listener_->line_starting("listening")) {
      return ::testing::AssertionFailure() << "the screen reader did not start listening";
    }
  }
  // The window of an app that ended may still be going; only then is the title this app's own.
  if (!wait_for([] { return !window_titled(WINDOW_TITLE).has_value(); })) {
    return ::testing::AssertionFailure() << "an earlier window stayed open";
  }
  app_ = std::make_unique<Child>(std::vector<std::string>{ORRIN_PREVIEW}, env_);
  std::optional<unsigned long> found;
  if (!wait_for([&] {
        // The pid is tried first because it names this app's own window; the title is the
        // fallback.
        found = screen_.window_of(app_->pid());
        if (!found) found = window_titled(WINDOW_TITLE);
        return found.has_value();
      })) {
    return ::testing::AssertionFailure() << "no window came";
  }
  window_ = *found;
  if (!wait_for([&] {
        auto shown = screen_.picture(window_);
        return shown && drawn(*shown);
      })) {
    return ::testing::AssertionFailure() << "the page never drew";
  }
  if (!settle()) return ::testing::AssertionFailure() << "the window never stood still";
  xdotool({"windowfocus", "--sync", id()});
  return ::testing::AssertionSuccess();
}

int RunningApp::quit() {
  const int status = quit_anyway(*app_, window_);
  // Dropping the child makes running() false and lets start() launch the app again in the same
  // home.
  app_.reset();
  return status;
}

void RunningApp::keep_picture(unsigned long of, const std::string& name) {
  EXPECT_TRUE(settled(screen_, of)) << name;
  auto picture = screen_.picture(of);
  // A failed ASSERT leaves only this function, so the calling test goes on unless it checks for
  // the failure.
  ASSERT_TRUE(picture.has_value()) << name;
  std::filesystem::create_directories(ARTIFACTS);
  EXPECT_TRUE(save_png(*picture, std::string(ARTIFACTS) + "/" + name));
}

::testing::AssertionResult RunningApp::say(const std::string& words,
                                           std::chrono::milliseconds limit) {
  // Counted before typing, so earlier turns do not satisfy the wait below: with 3 already seen, it
  // waits for a 4th.
  const auto turns = recorder_->count("/v1/interview");
  // Under load the page can look still before it takes keys (the first time, or while a reply is
  // still being drawn): the words are sent only once the composer holds them.
  if (!type_into_field(screen_, window_, words)) {
    return ::testing::AssertionFailure() << "the composer never held " << words;
  }
  xdotool({"key", "Return"});
  if (!wait_for([&] { return recorder_->count("/v1/interview") > turns; }, limit)) {
    return ::testing::AssertionFailure() << "no turn after " << words;
  }
  if (!settle()) return ::testing::AssertionFailure() << "the page never settled after " << words;
  return ::testing::AssertionSuccess();
}

bool RunningApp::shows(const std::string& wanted, std::chrono::milliseconds limit,
                       Reading reading) {
  return wait_for(
      [&] {
        if (reading == Reading::OutsideComposer) {
          xdotool({"mousemove", "--window", id(), "600", "50", "click", "1"});
        }
        // Each try overwrites text_, so after a failure text() holds the last page read, ready for
        // a message.
        return (text_ = page_text(id())).find(wanted) != std::string::npos;
      },
      limit);
}

}  // namespace shell_test
