// The app as it is opened from the applications menu: with nothing on its service address it
// starts the service beside it (here: on PATH) and the interview goes through; quitting takes that
// service with it. With a service already there, it starts none.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "real_app.hpp"

namespace {

using namespace shell_test;
using namespace std::chrono_literals;

const std::string SERVICE_NAME = "orrin-preview-service";

bool port_answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return accepted;
}

// The services the app itself runs: its children whose program is the service.
std::vector<pid_t> services_of(pid_t app) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto stat = read_bytes(entry.path() / "stat").value_or("");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: the state, then the parent's process ID.
    pid_t parent = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    const auto program = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (parent == app && !error && program.filename() == SERVICE_NAME)
      found.push_back(std::stoi(name));
  }
  return found;
}

bool process_gone(pid_t pid) {
  const auto stat = read_bytes("/proc/" + std::to_string(pid) + "/stat");
  return !stat || stat->find(") Z") != std::string::npos;
}

struct OpenedApp {
  TempHome temp;
  std::vector<std::string> env;
  std::unique_ptr<Child> app;
  XScreen screen;
  std::optional<unsigned long> window;
  std::string id;

  // Started as the desktop starts it: nothing set for the service, the service's program on PATH.
  OpenedApp() {
    const auto& home = temp.path();
    const std::string path = std::filesystem::path(PREVIEW_SERVICE).parent_path().string() + ":" +
                             (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    env = environment({{"HOME", home.string()},
                       {"XDG_CONFIG_HOME", (home / "config").string()},
                       {"XDG_DATA_HOME", (home / "data").string()},
                       {"XDG_STATE_HOME", (home / "state").string()},
                       {"PATH", path},
                       {"ORRIN_PREVIEW_START_SERVICE", ""}});
  }
  bool open() {
    app = std::make_unique<Child>(std::vector<std::string>{ORRIN_PREVIEW}, env);
    if (!screen.ok()) return false;
    if (!wait_for([&] { return (window = screen.window_of(app->pid())).has_value(); }))
      return false;
    if (!settled(screen, *window)) return false;
    id = std::to_string(*window);
    xdotool({"windowfocus", "--sync", id});
    return true;
  }
  // The page's text, read with the focus moved out of the composer (a click on the page's top
  // bar), where selecting all takes the whole page.
  bool shows(const std::string& wanted, std::string& text) {
    return wait_for(
        [&] {
          xdotool({"mousemove", "--window", id, "600", "50", "click", "1"});
          return (text = page_text(id)).find(wanted) != std::string::npos;
        },
        60s);
  }
  // Once Orrin has asked, gives the name in the composer (a click at the foot of the
  // conversation) and waits for his greeting by that name.
  bool greeted(std::string& text) {
    if (!shows("what should I call you?", text)) return false;
    auto picture = screen.picture(*window);
    if (!picture) return false;
    xdotool(
        {"mousemove", "--window", id, "200", std::to_string(picture->height - 60), "click", "1"});
    xdotool({"type", "--delay", "15", INTERVIEW_NAME});
    xdotool({"key", "Return"});
    return shows("Hi " + INTERVIEW_NAME + ", I'm Orrin.", text);
  }
};

TEST(OwnService, WithNothingOnTheAddressTheAppStartsItsServiceAndQuittingEndsIt) {
  if (port_answers(APP_PORT)) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";
  OpenedApp opened;
  ASSERT_TRUE(opened.open());
  const auto services = services_of(opened.app->pid());
  ASSERT_EQ(services.size(), 1u) << "the app did not start one service of its own";

  std::string text;
  ASSERT_TRUE(opened.greeted(text)) << text;
  // The selection that reading the text left goes before the picture is kept.
  xdotool({"mousemove", "--window", opened.id, "600", "50", "click", "1"});
  ASSERT_TRUE(settled(opened.screen, *opened.window));
  auto picture = opened.screen.picture(*opened.window);
  ASSERT_TRUE(picture.has_value());
  std::filesystem::create_directories(ARTIFACTS);
  EXPECT_TRUE(save_png(*picture, std::string(ARTIFACTS) + "/own-service-greeting.png"));
  // Its output went to the app's log, in the user's state folder.
  const auto log =
      read_bytes(opened.temp.path() / "state" / "com.orrinapp.preview" / "service.log");
  EXPECT_NE(log.value_or("").find("listening on http://127.0.0.1:8787"), std::string::npos)
      << log.value_or("(no log)");

  xdotool({"windowfocus", "--sync", opened.id, "key", "ctrl+q"});
  EXPECT_EQ(opened.app->wait(), 0);
  EXPECT_FALSE(port_answers(APP_PORT)) << "something still listens after quitting";
  EXPECT_TRUE(process_gone(services.front())) << "the service outlived the app";
}

TEST(OwnService, AServiceAlreadyThereIsUsedAndNoSecondOneStarts) {
  OpenedApp opened;
  LocalService service(opened.temp.path() / "service", opened.env);
  ASSERT_TRUE(service.started()) << "the service did not start";
  Recorder recorder(service.port());
  if (!recorder.listening()) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";

  ASSERT_TRUE(opened.open());
  std::string text;
  ASSERT_TRUE(opened.greeted(text)) << text;
  EXPECT_EQ(recorder.count("/v1/interview"), 1u) << "the turn did not go to the service there";
  EXPECT_TRUE(services_of(opened.app->pid()).empty()) << "the app started a second service";

  xdotool({"windowfocus", "--sync", opened.id, "key", "ctrl+q"});
  EXPECT_EQ(opened.app->wait(), 0);
  EXPECT_TRUE(port_answers(APP_PORT)) << "quitting ended a service the app had not started";
}

}  // namespace

namespace {

TEST(OwnService, ASignalThatEndsTheAppEndsItsServiceToo) {
  if (port_answers(APP_PORT)) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";
  OpenedApp opened;
  ASSERT_TRUE(opened.open());
  const auto services = services_of(opened.app->pid());
  ASSERT_EQ(services.size(), 1u) << "the app did not start one service of its own";
  ASSERT_TRUE(wait_for([&] { return port_answers(APP_PORT); }));
  ::kill(opened.app->pid(), SIGTERM);
  opened.app->wait();
  EXPECT_FALSE(port_answers(APP_PORT)) << "something still listens after the app ended";
  EXPECT_TRUE(process_gone(services.front())) << "the service outlived the app";
}

}  // namespace
