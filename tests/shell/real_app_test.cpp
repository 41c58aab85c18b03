// The real app as a new user meets it: the local service behind it, a name and two answers
// typed on the keyboard, and what the service received.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "child.hpp"
#include "x_screen.hpp"

namespace {

using namespace shell_test;
using namespace std::chrono_literals;
using nlohmann::json;

// The app's built-in service address.
constexpr int APP_PORT = 8787;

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

// Stands at the service's door on the app's port: keeps every request and passes it through.
class Recorder {
 public:
  struct Seen {
    std::string path;
    json body;
  };

  explicit Recorder(int service_port) : service_("127.0.0.1", service_port) {
    service_.set_read_timeout(130, 0);
    server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
      auto answer = service_.Post(request.path, request.body, "application/json");
      if (!answer) {
        response.status = 502;
        return;
      }
      response.status = answer->status;
      response.set_content(answer->body, "application/json");
      std::lock_guard lock(mutex_);
      seen_.push_back({request.path, json::parse(request.body, nullptr, false)});
    });
    listening_ = server_.bind_to_port("127.0.0.1", APP_PORT);
    if (listening_) thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Recorder() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  bool listening() const { return listening_; }

  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::size_t count(const std::string& path) {
    std::size_t n = 0;
    for (const auto& s : seen()) n += s.path == path;
    return n;
  }

 private:
  httplib::Client service_;
  httplib::Server server_;
  bool listening_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Waits until the window's picture has stood still for a while: the page has drawn.
bool settled(XScreen& screen, unsigned long window) {
  std::vector<std::uint8_t> last;
  auto still_since = std::chrono::steady_clock::now();
  return wait_for([&] {
    auto picture = screen.picture(window);
    if (!picture) return false;
    auto now = blocks(*picture);
    if (!same_picture(now, last)) {
      last = now;
      still_since = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - still_since > 700ms;
  });
}

void xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  run_program(argv, environment({}));
}

std::string prompt_of(const Recorder::Seen& seen) {
  if (!seen.body.is_object() || !seen.body.contains("messages")) return "";
  return seen.body["messages"][0].value("content", "");
}

TEST(RealApp, ANameAndTwoAnswersReachTheServiceInOrder) {
  char pattern[] = "/tmp/shell-real-app-XXXXXX";
  const std::filesystem::path home = mkdtemp(pattern);
  const auto env = environment({{"XDG_CONFIG_HOME", (home / "config").string()},
                                {"XDG_DATA_HOME", (home / "data").string()}});

  // The local service as the run command starts it, on a port of its own behind the recorder.
  const int port = free_port();
  Child service(
      {PREVIEW_SERVICE, "--port", std::to_string(port), "--data", (home / "service").string()},
      env);
  httplib::Client probe("127.0.0.1", port);
  ASSERT_TRUE(wait_for([&] { return bool(probe.Get("/")); })) << "the service did not start";
  Recorder recorder(port);
  if (!recorder.listening()) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";

  Child app({ORRIN_PREVIEW}, env);
  XScreen screen;
  ASSERT_TRUE(screen.ok());
  std::optional<unsigned long> window;
  ASSERT_TRUE(wait_for([&] { return (window = screen.window_of(app.pid())).has_value(); }));
  ASSERT_TRUE(settled(screen, *window));
  const std::string id = std::to_string(*window);
  xdotool({"windowfocus", "--sync", id});

  const std::string name = "Ada";
  const std::vector<std::string> answers = {"A recipe box for the cards my grandmother wrote",
                                            "My cousins, who all cook from those cards"};
  auto say = [&](const std::string& text, std::size_t turns) {
    xdotool({"type", "--delay", "15", text});
    xdotool({"key", "Return"});
    EXPECT_TRUE(wait_for([&] { return recorder.count("/v1/interview") >= turns; }, 60s))
        << "no turn after " << text;
    EXPECT_TRUE(settled(screen, *window));
  };
  say(name, 1);
  say(answers[0], 2);
  say(answers[1], 3);

  auto picture = screen.picture(*window);
  ASSERT_TRUE(picture.has_value());
  std::filesystem::create_directories(ARTIFACTS);
  EXPECT_TRUE(save_png(*picture, std::string(ARTIFACTS) + "/real-app-interview.png"));

  std::vector<std::string> prompts;
  for (const auto& seen : recorder.seen()) {
    if (seen.path == "/v1/interview") prompts.push_back(prompt_of(seen));
  }
  ASSERT_EQ(prompts.size(), 3u) << "each turn took one request, with no rewrite";
  for (const auto& prompt : prompts) EXPECT_NE(prompt.find(name), std::string::npos) << prompt;
  EXPECT_EQ(prompts[0].find(answers[0]), std::string::npos);
  const auto first = prompts[1].find(answers[0]);
  EXPECT_NE(first, std::string::npos) << prompts[1];
  const auto first_again = prompts[2].find(answers[0]);
  const auto second = prompts[2].find(answers[1]);
  ASSERT_NE(first_again, std::string::npos) << prompts[2];
  ASSERT_NE(second, std::string::npos) << prompts[2];
  EXPECT_LT(first_again, second);

  xdotool({"windowfocus", "--sync", id, "key", "ctrl+q"});
  EXPECT_EQ(app.wait(), 0);
  std::filesystem::remove_all(home);
}

}  // namespace
