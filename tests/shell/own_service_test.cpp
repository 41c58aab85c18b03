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

// Started as the desktop starts it: nothing set for the service, the service's program on PATH.
const AppSetup FROM_THE_MENU = {.service = false, .own_service = true};

// Once Orrin has asked, gives the name in the composer (a click at the foot of the conversation)
// and waits for his greeting by that name.
bool greeted(RunningApp& opened) {
  if (!opened.shows("what should I call you?", 60s, Reading::OutsideComposer)) return false;
  auto picture = opened.picture();
  if (!picture) return false;
  xdotool({"mousemove", "--window", opened.id(), "200", std::to_string(picture->height - 60),
           "click", "1"});
  xdotool({"type", "--delay", "15", INTERVIEW_NAME});
  xdotool({"key", "Return"});
  return opened.shows("Hi " + INTERVIEW_NAME + ", I'm Orrin.", 60s, Reading::OutsideComposer);
}

TEST(OwnService, WithNothingOnTheAddressTheAppStartsItsServiceAndQuittingEndsIt) {
  if (port_answers(APP_PORT)) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";
  RunningApp opened(FROM_THE_MENU);
  ASSERT_TRUE(opened.start());
  const auto services = services_of(opened.pid());
  ASSERT_EQ(services.size(), 1u) << "the app did not start one service of its own";

  ASSERT_TRUE(greeted(opened)) << opened.text();
  // The selection that reading the text left goes before the picture is kept.
  xdotool({"mousemove", "--window", opened.id(), "600", "50", "click", "1"});
  opened.keep_picture("own-service-greeting.png");
  // Its output went to the app's log, in the user's state folder.
  const auto log = read_bytes(opened.home() / "state" / "com.orrinapp.preview" / "service.log");
  EXPECT_NE(log.value_or("").find("listening on http://127.0.0.1:8787"), std::string::npos)
      << log.value_or("(no log)");

  xdotool({"windowfocus", "--sync", opened.id(), "key", "ctrl+q"});
  EXPECT_EQ(opened.app().wait(), 0);
  opened.forget();
  EXPECT_FALSE(port_answers(APP_PORT)) << "something still listens after quitting";
  EXPECT_TRUE(process_gone(services.front())) << "the service outlived the app";
}

TEST(OwnService, AServiceAlreadyThereIsUsedAndNoSecondOneStarts) {
  RunningApp opened({.own_service = true});
  if (opened.port_taken()) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";
  ASSERT_TRUE(opened.start());
  ASSERT_TRUE(greeted(opened)) << opened.text();
  EXPECT_EQ(opened.recorder().count("/v1/interview"), 1u)
      << "the turn did not go to the service there";
  EXPECT_TRUE(services_of(opened.pid()).empty()) << "the app started a second service";

  xdotool({"windowfocus", "--sync", opened.id(), "key", "ctrl+q"});
  EXPECT_EQ(opened.app().wait(), 0);
  opened.forget();
  EXPECT_TRUE(port_answers(APP_PORT)) << "quitting ended a service the app had not started";
}

}  // namespace

namespace {

TEST(OwnService, ASignalThatEndsTheAppEndsItsServiceToo) {
  if (port_answers(APP_PORT)) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";
  RunningApp opened(FROM_THE_MENU);
  ASSERT_TRUE(opened.start());
  const auto services = services_of(opened.pid());
  ASSERT_EQ(services.size(), 1u) << "the app did not start one service of its own";
  ASSERT_TRUE(wait_for([&] { return port_answers(APP_PORT); }));
  ::kill(opened.pid(), SIGTERM);
  opened.app().wait();
  opened.forget();
  EXPECT_FALSE(port_answers(APP_PORT)) << "something still listens after the app ended";
  EXPECT_TRUE(process_gone(services.front())) << "the service outlived the app";
}

}  // namespace
