// The window against WebKitGTK's MiniBrowser showing the same built page: time from start to
// the greeting drawn (median of cold starts) and memory over the whole process tree; and the
// bridge's round trip for a cheap command, from the page. Run it under a display (run.sh).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include "embedded/page_assets.hpp"
#include "preview/commands/dispatch.hpp"
#include "preview/ids/store.hpp"
#include "preview/shell/bridge.hpp"
#include "preview/shell/site.hpp"
#include "preview/shell/web_view.hpp"
#include "preview/shell/window.hpp"
#include "preview/state/app_state.hpp"
#include "runtime/runtime.hpp"
#include "shell/x_screen.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const char* APP = ORRIN_PREVIEW;
const char* MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

// ---- processes ----------------------------------------------------------------------------

pid_t start(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so the WebKit processes end with it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], nullptr, &attributes, args.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  return pid;
}

void stop(pid_t pid) {
  kill(-pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(10ms);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, WNOHANG);
  std::this_thread::sleep_for(300ms);  // let WebKit's helpers go before the next start
}

// The process and everything it started, at any depth.
std::vector<pid_t> tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state;
      pid_t parent;
      rest >> state >> parent;
      children.emplace(parent, pid);
    }
    closedir(proc);
  }
  std::vector<pid_t> out = {root};
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto [from, to] = children.equal_range(out[i]);
    for (auto it = from; it != to; ++it) out.push_back(it->second);
  }
  return out;
}

// Proportional set size in KiB, which shares pages fairly between processes.
long pss_kib(const std::vector<pid_t>& pids) {
  long total = 0;
  for (pid_t pid : pids) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
      if (line.starts_with("Pss:")) total += std::atol(line.c_str() + 4);
    }
  }
  return total;
}

struct Start {
  double seconds = 0;  // from the start to the greeting drawn as it finally stands
  long pss = 0;        // KiB over the process tree, once drawn
  bool ok = false;
};

// Starts the program and watches its window until it has stood still for a while; the greeting
// is drawn at the first frame from which the picture stays as it finally is.
Start measure(const std::vector<std::string>& argv) {
  shell_test::XScreen screen;
  Start out;
  if (!screen.ok()) return out;
  const auto began = Clock::now();
  pid_t pid = start(argv);
  if (pid < 0) return out;
  std::vector<std::pair<Clock::time_point, std::vector<std::uint8_t>>> frames;
  std::optional<unsigned long> window;
  while (Clock::now() - began < 20s) {
    if (!window) window = screen.window_of(pid);
    if (window) {
      auto picture = screen.picture(*window);
      frames.emplace_back(Clock::now(),
                          picture ? shell_test::blocks(*picture) : std::vector<std::uint8_t>());
      // Settled: the same picture for the last 1.5 seconds.
      const auto& last = frames.back();
      auto steady = std::find_if(frames.rbegin(), frames.rend(), [&](const auto& frame) {
        return !shell_test::same_picture(frame.second, last.second);
      });
      if (steady != frames.rbegin() && steady != frames.rend() &&
          last.first - (steady - 1)->first > 1500ms) {
        out.seconds = std::chrono::duration<double>((steady - 1)->first - began).count();
        out.pss = pss_kib(tree(pid));
        out.ok = true;
        break;
      }
    }
    std::this_thread::sleep_for(2ms);
  }
  stop(pid);
  return out;
}

// The page for MiniBrowser: the same embedded files over loopback HTTP, with the same policy.
class PageServer {
 public:
  PageServer() {
    server_.Get(".*", [](const httplib::Request& request, httplib::Response& response) {
      auto answer = preview::shell::answer(context(), "orrin://app" + request.path);
      response.status = answer.status;
      response.set_header("Content-Security-Policy",
                          std::string(preview::shell::CONTENT_SECURITY_POLICY));
      response.set_content(reinterpret_cast<const char*>(answer.body.data()), answer.body.size(),
                           std::string(answer.content_type).c_str());
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/preview.html"; }

  static const preview::shell::Context& context() {
    static const auto made = preview::shell::Context::make(preview::shell::embedded::page_assets());
    return *made;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

std::map<std::string, std::vector<Start>> starts;

void BM_StartToGreeting(benchmark::State& state, const char* which) {
  static PageServer page;
  const std::string name = which;
  for (auto _ : state) {
    Start measured = name == "app" ? measure({APP}) : measure({MINIBROWSER, page.url()});
    if (!measured.ok) {
      state.SkipWithError("the window never settled");
      break;
    }
    state.SetIterationTime(measured.seconds);
    state.counters["PSS_MiB"] = double(measured.pss) / 1024.0;
    starts[name].push_back(measured);
  }
}
BENCHMARK_CAPTURE(BM_StartToGreeting, app, "app")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToGreeting, minibrowser, "minibrowser")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->Unit(benchmark::kMillisecond);

// ---- the bridge ---------------------------------------------------------------------------

// Blocks in the main loop as the app's own loop does, so a reply is handled the moment it lands.
bool spin_until(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
  bool timed_out = false;
  guint timer = g_timeout_add_seconds(
      guint(limit.count()),
      +[](gpointer data) {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!done() && !timed_out) g_main_context_iteration(nullptr, TRUE);
  if (!timed_out) g_source_remove(timer);
  return done();
}

std::string run_js(WebKitWebView* view, const std::string& body) {
  std::optional<std::string> out;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, nullptr);
        char* text = value ? jsc_value_to_string(value) : nullptr;
        *static_cast<std::optional<std::string>*>(data) = text ? text : "";
        g_free(text);
        if (value) g_object_unref(value);
      },
      &out);
  spin_until([&] { return out.has_value(); });
  return out.value_or("");
}

// The real dispatcher behind the real page, with drop_picture as the cheap command: 100 calls to
// warm up, then 2,000 in a row timed by the page (WebKit rounds its clock to a millisecond, so
// single calls cannot be timed).
void BM_BridgeRoundTrip(benchmark::State& state) {
  char folder[] = "/tmp/shell-bench-XXXXXX";
  mkdtemp(folder);
  preview::state::Seams seams;
  seams.ids = std::make_shared<preview::ids::FileStore>(folder);
  preview::state::AppState app_state("http://127.0.0.1:9", std::move(seams));
  runtime::Runtime runtime;
  WebKitWebView* view = preview::shell::make_web_view(PageServer::context());
  preview::shell::attach_bridge(view, preview::commands::make_dispatch(app_state, runtime),
                                preview::shell::ShellWindow::make(view));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 760);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  bool loaded = false;
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                   }),
                   &loaded);
  webkit_web_view_load_uri(view, std::string(preview::shell::PAGE_URI).c_str());
  spin_until([&] { return loaded; });

  const std::string loop = R"(
    const call = () => window.webkit.messageHandlers.orrin.postMessage({cmd: "drop_picture", args: {}});
    for (let i = 0; i < 100; ++i) await call();
    const began = performance.now();
    for (let i = 0; i < 2000; ++i) {
      const reply = await call();
      if (!("ok" in reply)) return "failed: " + JSON.stringify(reply);
    }
    return String((performance.now() - began) / 2000);)";
  for (auto _ : state) {
    std::string per_call = run_js(view, loop);
    if (per_call.empty() || !std::isdigit(static_cast<unsigned char>(per_call[0]))) {
      state.SkipWithError(("the calls did not all succeed: " + per_call).c_str());
      break;
    }
    state.SetIterationTime(std::stod(per_call) / 1000.0);
  }
  gtk_widget_destroy(window);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}
BENCHMARK(BM_BridgeRoundTrip)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void summary() {
  auto figures = [](const std::string& name) {
    std::vector<double> seconds, pss;
    for (const auto& s : starts[name]) {
      seconds.push_back(s.seconds);
      pss.push_back(double(s.pss) / 1024.0);
    }
    return std::pair{median(seconds), median(pss)};
  };
  if (starts["app"].empty() || starts["minibrowser"].empty()) return;
  auto [app_time, app_pss] = figures("app");
  auto [mini_time, mini_pss] = figures("minibrowser");
  std::printf("\n%-30s %12s %12s %8s\n", "median of cold starts", "app", "MiniBrowser", "ratio");
  std::printf("%-30s %10.0fms %10.0fms %7.2fx  (target <= 1.20x)\n", "start to greeting drawn",
              app_time * 1000, mini_time * 1000, app_time / mini_time);
  std::printf("%-30s %9.1fMiB %9.1fMiB %7.2fx  (target <= 1.20x)\n", "PSS, whole process tree",
              app_pss, mini_pss, app_pss / mini_pss);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "the window benchmark needs a display: run it through run.sh\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  summary();
  return 0;
}
