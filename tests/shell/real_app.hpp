// The real app in front of the local service, as the real-app tests start and drive it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "child.hpp"
#include "support/stand_in.hpp"
#include "x_screen.hpp"

namespace shell_test {

// The app's built-in service address.
inline constexpr int APP_PORT = 8787;

// A name, then the answers that take the local service through its six topics to the read-back.
inline const std::string INTERVIEW_NAME = "Ada";
inline const std::vector<std::string> INTERVIEW_ANSWERS = {
    "A tide log for small boats",
    "Sailors who race on weekends",
    "Paper logs get wet",
    "Calm and clear, easy with cold hands",
    "Phones, working offline",
    "I can log a whole race and read it back",
    "nothing else"};

int free_port();

bool wait_for(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(30));

// The whole file, if it can be read.
std::optional<std::string> read_bytes(const std::filesystem::path& path);

// In the open folder chooser, types the folder into its location entry and chooses it. GTK 3's
// chooser may take a Return as going into the folder; another one chooses it.
void choose_folder(unsigned long chooser, const std::filesystem::path& folder,
                   const std::string& title);

// Waits until the window's picture has stood still for a while: the page has drawn.
bool settled(XScreen& screen, unsigned long window);

// Runs xdotool with these arguments; its exit status.
int xdotool(const std::vector<std::string>& args);

// The question the app asks before quitting with answers unsaved, as xdotool's title pattern.
inline const std::string QUIT_QUESTION = "^Quit Orrin Preview\\?$";

// Ctrl+Q in the window; where the app asks first, Quit Anyway. The app's exit status.
int quit_anyway(Child& app, unsigned long window);

// A viewable window whose title is exactly this one, if any.
std::optional<unsigned long> window_titled(const std::string& title);

// The text of the page in the window, as selecting all and copying it gives it; empty when the
// clipboard gave nothing. Leaves the page's text selected.
std::string page_text(const std::string& window);

// Types words into the focused field of the window and waits until the field holds them (read
// back, once the window stands still, by selecting the field's text and copying it); keys typed
// before the page could take them are lost, so the field is cleared and they are typed again.
// False when they never held.
bool type_into_field(XScreen& screen, unsigned long window, const std::string& words);

// Stands at the service's door on the app's port: keeps every request and answer and passes
// them through.
class Recorder {
 public:
  struct Seen {
    std::string path;
    nlohmann::json body;
    nlohmann::json answer;
  };

  explicit Recorder(int service_port);
  ~Recorder();
  bool listening() const { return listening_; }

  std::vector<Seen> seen();
  std::size_t count(const std::string& path);
  // From now on requests to this path fail with status 500 and never reach the service.
  void fail(const std::string& path);
  // From now on requests to this path wait at the door until release(); how many wait.
  void hold(const std::string& path);
  void release();
  std::size_t held();

 private:
  httplib::Client service_;
  httplib::Server server_;
  bool listening_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::vector<std::string> failing_;
  std::optional<std::string> holding_;
  std::size_t held_ = 0;
  std::condition_variable released_;
};

// The prompt of a turn the recorder saw: its first message; empty when it has none.
std::string prompt_of(const Recorder::Seen& seen);

// The local service as the run command starts it, on a port of its own with its own data.
class LocalService {
 public:
  LocalService(const std::filesystem::path& data, const std::vector<std::string>& env);
  bool started() const { return started_; }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  std::unique_ptr<Child> child_;
  bool started_ = false;
};

// How a test's app is set up before it starts.
struct AppSetup {
  // The local service behind a Recorder at the app's port; without it nothing answers there.
  bool service = true;
  // Started as the desktop starts it: nothing set for the service and the service's program on
  // PATH, so the app starts one of its own when nothing answers.
  bool own_service = false;
  // A Documents folder in the home, named in user-dirs.dirs as on a desktop.
  bool documents = false;
  // The app's icon in the data folders, as the package installs it.
  bool icon = false;
  // A screen reader listening from before the app starts: the page's process hears of it then.
  bool screen_reader = false;
};

// Where the page's text is read from: where the focus is (in the composer, selecting all takes
// only the composer's text), or with the focus first moved out of the composer by a click on the
// page's top bar, where selecting all takes the whole page.
enum class Reading { AsFocused, OutsideComposer };

// The real app in a home of its own, started and stopped as a person would, and found on this
// test's display by its pid or, where GDK leaves the pid out (it does when it believes itself
// sandboxed), by its title.
class RunningApp {
 public:
  explicit RunningApp(AppSetup setup = {});
  RunningApp(const RunningApp&) = delete;
  RunningApp& operator=(const RunningApp&) = delete;

  // Something else holds the app's port on this machine, so the recorder could not stand there.
  bool port_taken() const { return recorder_ && !recorder_->listening(); }
  // Starts the app (again, once it has ended) and waits until its window has drawn the page, is
  // still and has the focus; why not, when it fails.
  ::testing::AssertionResult start();
  bool running() const { return app_ != nullptr; }
  // Ctrl+Q in the window and, where the app asks first, Quit Anyway; its exit status.
  int quit();
  // Once the app has ended otherwise, so that it can be started again.
  void forget() { app_.reset(); }

  Child& app() { return *app_; }
  pid_t pid() const { return app_->pid(); }
  unsigned long window() const { return window_; }
  // The window as xdotool names it.
  std::string id() const { return std::to_string(window_); }
  XScreen& screen() { return screen_; }
  Recorder& recorder() { return *recorder_; }
  const std::filesystem::path& home() const { return home_.path(); }
  // Where the local service keeps its data.
  std::filesystem::path service_data() const { return home() / "service"; }
  const std::vector<std::string>& env() const { return env_; }

  // Waits until the window's picture has stood still: the page has drawn.
  bool settle() { return settled(screen_, window_); }
  std::optional<XScreen::Picture> picture() { return screen_.picture(window_); }
  // Keeps a picture of the window, or of another (a dialog), once it is still, in the artifacts.
  void keep_picture(const std::string& name) { keep_picture(window_, name); }
  void keep_picture(unsigned long of, const std::string& name);

  // Types the words into the composer, sends them with Return, and waits for the service to have
  // taken one more turn and the page to settle.
  ::testing::AssertionResult say(const std::string& words,
                                 std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Whether the page comes to show the words, as selecting all and copying reads it; the last
  // text read is kept in text(). Reading selects the page's text, so pictures come first.
  bool shows(const std::string& wanted, std::chrono::milliseconds limit = std::chrono::seconds(30),
             Reading reading = Reading::AsFocused);
  const std::string& text() const { return text_; }

 private:
  AppSetup setup_;
  test_support::TempDir home_;
  std::vector<std::string> env_;
  std::unique_ptr<LocalService> service_;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<Child> listener_;
  XScreen screen_;
  std::unique_ptr<Child> app_;
  unsigned long window_ = 0;
  std::string text_;
};

}  // namespace shell_test
