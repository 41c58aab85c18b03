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

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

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
  auto found =
      run_program({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"},
                  environment({}));
  if (found.status != 0) return std::nullopt;
  try {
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

bool type_into_field(const std::string& window, const std::string& words) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    xdotool({"windowfocus", "--sync", window});
    xdotool({"type", "--delay", "15", words});
    // In a focused field ctrl+a selects the field's own text, so the copy is what it holds.
    if (wait_for([&] { return page_text(window) == words; }, 10s)) return true;
    xdotool({"windowfocus", "--sync", window, "key", "ctrl+a", "BackSpace"});
  }
  return false;
}

Recorder::Recorder(int service_port) : service_("127.0.0.1", service_port) {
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
        released_.wait(lock, [&] { return holding_ != request.path; });
        --held_;
      }
    }
    auto answer = service_.Post(request.path, request.body, "application/json");
    if (!answer) {
      response.status = 502;
      return;
    }
    response.status = answer->status;
    response.set_content(answer->body, "application/json");
    std::lock_guard lock(mutex_);
    seen_.push_back({request.path, json::parse(request.body, nullptr, false),
                     json::parse(answer->body, nullptr, false)});
  });
  listening_ = server_.bind_to_port("127.0.0.1", APP_PORT);
  if (listening_) thread_ = std::thread([this] { server_.listen_after_bind(); });
}

Recorder::~Recorder() {
  release();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::vector<Recorder::Seen> Recorder::seen() {
  std::lock_guard lock(mutex_);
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
  for (const auto& s : seen()) n += s.path == path;
  return n;
}

TempHome::TempHome() {
  char pattern[] = "/tmp/shell-real-app-XXXXXX";
  if (mkdtemp(pattern)) path_ = pattern;
}

TempHome::~TempHome() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

LocalService::LocalService(const std::filesystem::path& data, const std::vector<std::string>& env)
    : port_(free_port()),
      child_(std::make_unique<Child>(
          std::vector<std::string>{PREVIEW_SERVICE, "--port", std::to_string(port_), "--data",
                                   data.string()},
          env)) {
  httplib::Client probe("127.0.0.1", port_);
  started_ = wait_for([&] { return bool(probe.Get("/")); });
}

}  // namespace shell_test
