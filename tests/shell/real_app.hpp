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

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "child.hpp"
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
// back by selecting the field's text and copying it); keys typed before the page could take
// them are lost, so the field is cleared and they are typed again. False when they never held.
bool type_into_field(const std::string& window, const std::string& words);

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

// A folder of its own for one test, gone with it.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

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

}  // namespace shell_test
