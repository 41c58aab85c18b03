// The window against WebKitGTK's MiniBrowser showing the same built page: time from start to
// the greeting drawn (median of cold starts) and memory over the whole process tree; and the
// bridge's round trip for a cheap command, from the page. Run it under a display (run.sh).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include <gtk/gtk.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include "embedded/page_assets.hpp"
#include "interview/interview.hpp"
#include "preview/commands/dispatch.hpp"
#include "preview/ids/store.hpp"
#include "preview/shell/bridge.hpp"
#include "preview/shell/site.hpp"
#include "preview/shell/web_view.hpp"
#include "preview/shell/window.hpp"
#include "preview/state/app_state.hpp"
#include "runtime/runtime.hpp"
#include "shell/processes.hpp"
#include "shell/x_screen.hpp"

// Last: X's headers define macros (None, Success) that clash with the headers above.
#include <gdk/gdkx.h>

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
  std::vector<pid_t> out = shell_test::descendants(root);
  out.insert(out.begin(), root);
  return out;
}

// One field of the processes' memory summary in KiB, added up: "Pss:" (proportional set size,
// which shares pages fairly between processes) or "Private_Dirty:" (pages the process alone has
// written, which other programs on the machine do not change).
long rollup_kib(const std::vector<pid_t>& pids, std::string_view field) {
  long total = 0;
  for (pid_t pid : pids) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
      if (line.starts_with(field)) total += std::atol(line.c_str() + field.size());
    }
  }
  return total;
}

long pss_kib(const std::vector<pid_t>& pids) {
  return rollup_kib(pids, "Pss:");
}

// PSS in KiB of each program in the tree, by its file name (several processes add up).
std::map<std::string, long> pss_by_program(const std::vector<pid_t>& pids) {
  std::map<std::string, long> out;
  for (pid_t pid : pids) {
    std::string program = shell_test::program_of(pid);
    if (program.empty()) continue;
    out[program.substr(program.rfind('/') + 1)] += pss_kib({pid});
  }
  return out;
}

struct Start {
  double seconds = 0;  // from the start to the greeting drawn as it finally stands
  long pss = 0;        // KiB over the process tree, once drawn
  std::map<std::string, long> by_program;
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
        const auto pids = tree(pid);
        out.pss = pss_kib(pids);
        out.by_program = pss_by_program(pids);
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
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        char* text = value ? jsc_value_to_string(value) : nullptr;
        *static_cast<std::optional<std::string>*>(data) =
            text ? text : std::string("error: ") + (error ? error->message : "none");
        if (error) g_error_free(error);
        g_free(text);
        if (value) g_object_unref(value);
      },
      &out);
  spin_until([&] { return out.has_value(); });
  return out.value_or("");
}

// Milliseconds since the epoch: the one clock this process and the page share.
double epoch_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// When the last interview turn settled on the native side, on its way to the page, and when the
// window's thread handed its reply to WebKit (an idle queued just behind the bridge's own).
std::atomic<double> turn_settled_at{0};
std::atomic<double> turn_replied_at{0};

// The native side's share of the bridge's other calls: from the bridge handing a call to the
// dispatcher to its reply handed to WebKit on the window's thread. Touched on that thread only.
struct NativeShare {
  double ms = 0;
  long calls = 0;
} native_share;

void note_native_share(double began) {
  native_share.ms += epoch_ms() - began;
  ++native_share.calls;
}

// Turns on each of WebKit's features named in the comma-separated `names`; an unknown name is
// told, not passed over.
void enable_features(WebKitWebView* view, std::string_view names) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* all = webkit_settings_get_all_features();
  for (std::size_t at = 0; at <= names.size();) {
    const std::size_t end = std::min(names.find(',', at), names.size());
    const std::string name(names.substr(at, end - at));
    at = end + 1;
    if (name.empty()) continue;
    bool found = false;
    for (gsize i = 0; i < webkit_feature_list_get_length(all) && !found; ++i) {
      WebKitFeature* feature = webkit_feature_list_get(all, i);
      if (name == webkit_feature_get_identifier(feature)) {
        webkit_settings_set_feature_enabled(settings, feature, TRUE);
        found = true;
      }
    }
    if (!found) std::fprintf(stderr, "BENCH_FEATURES: WebKit has no feature %s\n", name.c_str());
  }
  webkit_feature_list_unref(all);
}

// The real page in a window of this process, behind the real dispatcher and bridge, with the
// service at `service`; WebKit's own echo handler beside the bridge.
class BenchWindow {
 public:
  explicit BenchWindow(const std::string& service) {
    char folder[] = "/tmp/shell-bench-XXXXXX";
    folder_ = mkdtemp(folder);
    preview::state::Seams seams;
    seams.ids = std::make_shared<preview::ids::FileStore>(folder_);
    app_state_ = std::make_unique<preview::state::AppState>(service, std::move(seams));
    // To weigh the shell's choice: the view as on a GPU desktop, whatever this machine has.
    const bool compositing = std::getenv("BENCH_COMPOSITING") != nullptr;
    view_ = compositing ? preview::shell::make_web_view(PageServer::context(), true)
                        : preview::shell::make_web_view(PageServer::context());
    if (compositing) {
      webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    }
    // CompositingBordersVisible,CompositingRepaintCountersVisible show what each frame paints.
    if (const char* names = std::getenv("BENCH_FEATURES")) enable_features(view_, names);
    auto dispatch = preview::commands::make_dispatch(*app_state_, runtime_);
    preview::shell::attach_bridge(
        view_,
        [dispatch](const std::string& cmd, const nlohmann::json& args,
                   std::shared_ptr<preview::Window> window, preview::Settle settle) {
          const bool turn = cmd == "send_answer" || cmd == "start_interview";
          const auto window_thread = std::this_thread::get_id();
          const double began = epoch_ms();
          dispatch(cmd, args, std::move(window),
                   [turn, settle, window_thread, began](preview::Outcome outcome) {
                     if (turn) turn_settled_at = epoch_ms();
                     settle(std::move(outcome));
                     if (!turn) {
                       // Answered at once on the window's thread, or queued there just ahead of
                       // this.
                       if (std::this_thread::get_id() == window_thread) {
                         note_native_share(began);
                       } else {
                         g_idle_add_full(
                             G_PRIORITY_DEFAULT,
                             +[](gpointer data) {
                               note_native_share(*static_cast<double*>(data));
                               return G_SOURCE_REMOVE;
                             },
                             new double(began),
                             +[](gpointer data) { delete static_cast<double*>(data); });
                       }
                     }
                     if (turn) {
                       g_idle_add_full(
                           G_PRIORITY_DEFAULT,
                           +[](gpointer) {
                             turn_replied_at = epoch_ms();
                             return G_SOURCE_REMOVE;
                           },
                           nullptr, nullptr);
                     }
                   });
        },
        preview::shell::ShellWindow::make(view_));
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
    // A style sheet laid over the page's own: a user sheet, which the page's policy (no inline
    // styles) does not refuse as it would a <style> added by script.
    if (const char* css = std::getenv("BENCH_EXTRA_CSS")) {
      WebKitUserStyleSheet* sheet =
          webkit_user_style_sheet_new(css, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                      WEBKIT_USER_STYLE_LEVEL_AUTHOR, nullptr, nullptr);
      webkit_user_content_manager_add_style_sheet(manager, sheet);
      webkit_user_style_sheet_unref(sheet);
    }
    g_signal_connect(manager, "script-message-with-reply-received::echo",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer) {
                       webkit_script_message_reply_return_value(reply, value);
                       return TRUE;
                     }),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "echo",
                                                                           nullptr);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    int width = 1180, height = 760;  // the app's own
    if (const char* size = std::getenv("BENCH_WINDOW")) std::sscanf(size, "%dx%d", &width, &height);
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    bool loaded = false;
    gulong id =
        g_signal_connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                           if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                         }),
                         &loaded);
    webkit_web_view_load_uri(view_, std::string(preview::shell::PAGE_URI).c_str());
    spin_until([&] { return loaded; });
    g_signal_handler_disconnect(view_, id);
  }
  ~BenchWindow() {
    gtk_widget_destroy(window_);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::filesystem::remove_all(folder_);
  }

  WebKitWebView* view() const { return view_; }
  GtkWidget* top() const { return window_; }

 private:
  std::filesystem::path folder_;
  runtime::Runtime runtime_;
  std::unique_ptr<preview::state::AppState> app_state_;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
};

// 100 calls to warm up, then 2,000 in a row timed by the page (WebKit rounds its clock to a
// millisecond, so single calls cannot be timed); ms per call, or the failure.
std::string timed_calls(const std::string& handler, const std::string& message) {
  return R"(
    const call = () => window.webkit.messageHandlers.)" +
         handler + ".postMessage(" + message + R"();
    for (let i = 0; i < 100; ++i) await call();
    const began = performance.now();
    for (let i = 0; i < 2000; ++i) {
      const reply = await call();
      if (!("ok" in reply)) return "failed: " + JSON.stringify(reply);
    }
    return String((performance.now() - began) / 2000);)";
}

std::vector<double> echo_ms;
std::vector<double> native_ms;

// The bridge with drop_picture as the cheap command, against WebKit's own echo (a handler that
// answers in the UI process at once) in the same window: the bridge's own share is the difference.
void BM_BridgeRoundTrip(benchmark::State& state) {
  BenchWindow window("http://127.0.0.1:9");
  const std::string bridge = timed_calls("orrin", R"({cmd: "drop_picture", args: {}})");
  const std::string echo = timed_calls("echo", R"({ok: {}})");
  for (auto _ : state) {
    native_share = {};
    std::string per_call = run_js(window.view(), bridge);
    const NativeShare share = native_share;
    std::string per_echo = run_js(window.view(), echo);
    for (const std::string& figure : {per_call, per_echo}) {
      if (figure.empty() || !std::isdigit(static_cast<unsigned char>(figure[0]))) {
        state.SkipWithError(("the calls did not all succeed: " + figure).c_str());
        return;
      }
    }
    state.SetIterationTime(std::stod(per_call) / 1000.0);
    state.counters["echo_us"] = std::stod(per_echo) * 1000.0;
    echo_ms.push_back(std::stod(per_echo));
    if (share.calls > 0) {
      state.counters["native_us"] = share.ms / double(share.calls) * 1000.0;
      native_ms.push_back(share.ms / double(share.calls));
    }
  }
}
BENCHMARK(BM_BridgeRoundTrip)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

// ---- a long interview in the window -------------------------------------------------------

// A whole number from the environment, or `otherwise`.
int env_int(const char* name, int otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : otherwise;
}

// Orrin's reply to every turn.
constexpr std::string_view REPLY = "Noted, thanks. I'll look at the next part after this.";

// The service, answering every turn with the same plain reply: at once, or after `delay` as a
// real model would.
class FakeService {
 public:
  explicit FakeService(std::chrono::milliseconds delay = 0ms) {
    const interview::Turn turn{.reply = std::string(REPLY),
                               .summary = {},
                               .suggestions = {},
                               .stage = interview::Stage::interviewing,
                               .asks = ""};
    const std::string body =
        nlohmann::ordered_json{{"status", "ok"}, {"turn", interview::to_json(turn)}}.dump();
    server_.Post(".*", [this, body, delay](const httplib::Request&, httplib::Response& response) {
      if (delay > 0ms) std::this_thread::sleep_for(delay);
      response.set_content(body, "application/json");
      answered_at = epoch_ms();
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~FakeService() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // When the service last answered: the reply's arrival at the app, give or take the loopback.
  std::atomic<double> answered_at{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Installed once: notes when the frame that shows each new reply has been laid out and painted
// (a task queued from that frame's animation callback runs once its rendering is done).
const char* WATCH_REPLIES = R"(
  let log;
  while (!(log = document.querySelector(".chat-log"))) await new Promise((r) => setTimeout(r, 10));
  window.__drawn = [];
  // When each bridge reply reaches the page's script, before the page's own code runs on it.
  const handler = window.webkit.messageHandlers.orrin;
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (message) => post(message).then((reply) => {
    window.__resolved = performance.timeOrigin + performance.now();
    return reply;
  });
  new MutationObserver((changes) => {
    const reply = (n) => n.classList && n.classList.contains("bubble-orrin") &&
      !n.classList.contains("bubble-waiting");
    const added = changes.some((c) => [...c.addedNodes].some((n) =>
      reply(n) || (n.classList && [...n.children].some(reply))));
    if (!added) return;
    window.__changed = performance.timeOrigin + performance.now();
    requestAnimationFrame(() => setTimeout(() => {
      window.__drawn.push(performance.timeOrigin + performance.now());
      window.__woken?.();
    }, 0));
  }).observe(log, {childList: true, subtree: true});
  return true;)";

// One answer typed into the composer and sent with Enter, as a person would; resolves once the
// reply has been drawn.
const char* ANSWER = R"(
  const before = window.__drawn.length;
  const box = document.querySelector(".composer-input");
  while (box.disabled) await new Promise((r) => setTimeout(r, 1));
  box.focus();
  box.value = text;
  box.dispatchEvent(new Event("input", {bubbles: true}));
  await new Promise((r) => requestAnimationFrame(r));
  box.dispatchEvent(new KeyboardEvent("keydown", {key: "Enter", bubbles: true, cancelable: true}));
  // Woken by the watcher rather than polling, which would keep the page's thread busy itself.
  const limit = setTimeout(() => window.__woken?.(), 10000);
  while (window.__drawn.length === before) {
    await new Promise((r) => { window.__woken = r; });
    if (window.__drawn.length === before) return "no reply";
  }
  clearTimeout(limit);
  return [window.__drawn[window.__drawn.length - 1], window.__changed, window.__resolved]
      .map((t) => t.toFixed(3)).join(" ");)";

std::string answer(WebKitWebView* view, const std::string& text) {
  return run_js(view, "const text = " + nlohmann::json(text).dump() + ";" + ANSWER);
}

// With BENCH_BARE_LOG: a turn's two bubbles, built as the page builds them and put straight into
// the log's last run, with neither the page's script nor the bridge. What the web process holds
// for them is what any page with this log holds, the floor under the page's own figure.
// The builder is installed once, so that each turn's own script call makes no nodes, as a real
// turn's does not: WebKit keeps more for a call whose own code makes nodes, which would be
// counted as the log's.
const char* BARE_BUILDER = R"(
  window.__bareTurn = (text, reply) => {
    const runs = document.querySelectorAll(".chat-run");
    for (const [from, who, said] of [["you", "Ada", text], ["orrin", "Orrin", reply]]) {
      const item = document.createElement("li");
      item.className = "bubble bubble-" + from;
      const name = document.createElement("span");
      name.className = "bubble-who";
      name.textContent = who;
      const words = document.createElement("p");
      words.className = "bubble-text";
      words.textContent = said;
      item.append(name, words);
      runs[runs.length - 1].append(item);
    }
  };
  return true;)";

const char* BARE_TURN = R"(
  window.__bareTurn(text, reply);
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  return "0 0 0";)";

std::string bare_turn(WebKitWebView* view, const std::string& text) {
  return run_js(view, "const text = " + nlohmann::json(text).dump() +
                          ", reply = " + nlohmann::json(REPLY).dump() + ";" + BARE_TURN);
}

// CPU time in ms of each program in the tree, by its file name: user and system, all threads.
std::map<std::string, double> cpu_ms_by_program(const std::vector<pid_t>& pids) {
  std::map<std::string, double> out;
  const double tick_ms = 1000.0 / double(sysconf(_SC_CLK_TCK));
  for (pid_t pid : pids) {
    std::string program = shell_test::program_of(pid);
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto name_end = stat.rfind(')');
    if (program.empty() || name_end == std::string::npos) continue;
    // After the name: state, then ten fields, then utime and stime.
    std::istringstream fields(stat.substr(name_end + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    out[program.substr(program.rfind('/') + 1)] += (user + system) * tick_ms;
  }
  return out;
}

// The stages of one reply, each from the end of the one before: the service's answer, the turn
// settled natively, its reply handed to WebKit on the window's thread, the reply in the page's
// script, the page's log holding it, and the frame that shows it laid out and painted.
constexpr std::array<const char*, 5> STAGES = {
    "arrival->settled", "settled->replied", "replied->in page", "in page->in log", "in log->drawn"};

struct Checkpoint {
  int turns;
  long pss;  // KiB, this process and WebKit's under it
  std::map<std::string, long> by_program;
  long web_private;  // KiB written by the web process alone
  // Over the turns since the last checkpoint: median and most from the service's answer to the
  // reply drawn, and the median of each stage.
  double median_ms, max_ms;
  std::array<double, STAGES.size()> stage_median_ms;
  std::map<std::string, double> cpu_ms_per_turn;  // by program, since the last checkpoint
  std::map<std::string, double> cpu_ms_idle;      // by program, over the idle seconds
};
std::vector<Checkpoint> checkpoints;
// With BENCH_LAST_IDLE_S: the web process's own memory in KiB after that many seconds more idle
// at the end, to tell garbage not yet given back from what the interview holds.
std::optional<std::pair<int, long>> after_last_idle;

std::pair<double, double> median_and_most(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.back()};
}

// The web processes in the tree.
std::vector<pid_t> web_processes(const std::vector<pid_t>& pids) {
  std::vector<pid_t> out;
  for (pid_t pid : pids) {
    if (shell_test::program_of(pid).ends_with("/WebKitWebProcess")) out.push_back(pid);
  }
  return out;
}

// 200 answers through the page and the bridge, against a service that answers at once: memory
// after 10, 100 and 200 turns, and the time from each reply's arrival to it being drawn.
// BENCH_TURNS runs longer (a checkpoint every further 100); BENCH_SERVICE_DELAY_MS has the
// service answer later, as a real model does, so the reply no longer meets the frame of the
// person's own answer.
void BM_LongInterview(benchmark::State& state) {
  const int turns = std::max(10, env_int("BENCH_TURNS", 200));
  FakeService service(std::chrono::milliseconds(env_int("BENCH_SERVICE_DELAY_MS", 0)));
  const bool bare = std::getenv("BENCH_BARE_LOG") != nullptr;
  for (auto _ : state) {
    checkpoints.clear();
    BenchWindow window(service.url());
    WebKitWebView* view = window.view();
    const std::string watching = run_js(view, WATCH_REPLIES);
    const bool ready = watching == "true" && (!bare || run_js(view, BARE_BUILDER) == "true");
    const std::string named = ready ? answer(view, "Ada") : "";
    if (named.empty() || !std::isdigit(static_cast<unsigned char>(named[0]))) {
      state.SkipWithError(
          ("the page did not start the interview: " + watching + " " + named).c_str());
      return;
    }
    std::vector<double> totals;
    std::array<std::vector<double>, STAGES.size()> stages;
    auto cpu_before = cpu_ms_by_program(tree(getpid()));
    int turns_before = 0;
    for (int turn = 1; turn <= turns; ++turn) {
      const std::string said = "Answer number " + std::to_string(turn) + ".";
      std::string drawn = bare ? bare_turn(view, said) : answer(view, said);
      if (drawn.empty() || !std::isdigit(static_cast<unsigned char>(drawn[0]))) {
        state.SkipWithError(("turn " + std::to_string(turn) + " failed: " + drawn).c_str());
        return;
      }
      std::istringstream times(drawn);
      double drawn_at = 0, changed_at = 0, resolved_at = 0;
      times >> drawn_at >> changed_at >> resolved_at;
      // A bare turn meets neither the service nor the bridge: its times stay at nought.
      std::array<double, STAGES.size() + 1> marks{};
      if (!bare) {
        marks = {service.answered_at, turn_settled_at, turn_replied_at,
                 resolved_at,         changed_at,      drawn_at};
      }
      totals.push_back(marks.back() - marks.front());
      for (std::size_t i = 0; i < STAGES.size(); ++i) stages[i].push_back(marks[i + 1] - marks[i]);
      if (turn == 10 || turn % 100 == 0 || turn == turns) {
        std::map<std::string, double> cpu_per_turn;
        for (const auto& [program, ms] : cpu_ms_by_program(tree(getpid()))) {
          cpu_per_turn[program] = (ms - cpu_before[program]) / (turn - turns_before);
        }
        auto cpu_before_idle = cpu_ms_by_program(tree(getpid()));
        // As a person reads the reply: a few idle seconds, in which the engines collect their
        // garbage, so what is left is what the interview holds.
        for (const auto idle_until = Clock::now() + 3s; Clock::now() < idle_until;) {
          while (g_main_context_iteration(nullptr, FALSE)) {
          }
          std::this_thread::sleep_for(5ms);
        }
        const auto pids = tree(getpid());
        std::map<std::string, double> idle = cpu_ms_by_program(pids);
        for (auto& [program, ms] : idle) ms -= cpu_before_idle[program];
        Checkpoint checkpoint{turn,
                              pss_kib(pids),
                              pss_by_program(pids),
                              rollup_kib(web_processes(pids), "Private_Dirty:"),
                              0,
                              0,
                              {},
                              cpu_per_turn,
                              idle};
        std::tie(checkpoint.median_ms, checkpoint.max_ms) = median_and_most(totals);
        for (std::size_t i = 0; i < STAGES.size(); ++i) {
          checkpoint.stage_median_ms[i] = median_and_most(stages[i]).first;
          stages[i].clear();
        }
        checkpoints.push_back(std::move(checkpoint));
        totals.clear();
        cpu_before = cpu_ms_by_program(pids);
        turns_before = turn;
      }
    }
    if (const int seconds = env_int("BENCH_LAST_IDLE_S", 0); seconds > 0) {
      for (const auto idle_until = Clock::now() + std::chrono::seconds(seconds);
           Clock::now() < idle_until;) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(5ms);
      }
      after_last_idle = {seconds, rollup_kib(web_processes(tree(getpid())), "Private_Dirty:")};
    }
    // The window as the turns left it, to hold one style sheet's picture against another's.
    if (const char* path = std::getenv("BENCH_PICTURE")) {
      for (const auto settle_until = Clock::now() + 1s; Clock::now() < settle_until;) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(5ms);
      }
      shell_test::XScreen screen;
      const auto picture =
          screen.ok() ? screen.picture(gdk_x11_window_get_xid(gtk_widget_get_window(window.top())))
                      : std::nullopt;
      if (!picture || !shell_test::save_png(*picture, path)) {
        std::fprintf(stderr, "could not save the window's picture to %s\n", path);
      }
    }
    if (std::getenv("BENCH_FRAMES")) {
      // The cost of a frame in itself, with the log the turns left: 100 frames that each change
      // one small element, 100 that each lay the log out again, 100 that each scroll it by a
      // pixel at its end, and 100 of BENCH_FRAME_CHANGE's own (a statement using i).
      for (const char* change :
           {"document.querySelector('.bubble-who').style.color = i % 2 ? 'red' : 'blue';",
            "const s = document.querySelector('.chat-scroll'); s.style.paddingBottom = (i % 2 ? "
            "24 : 25) + 'px';",
            "const s = document.querySelector('.chat-scroll'); s.scrollTop = s.scrollHeight - "
            "s.clientHeight - i % 2;",
            static_cast<const char*>(std::getenv("BENCH_FRAME_CHANGE"))}) {
        if (!change) continue;
        const auto cpu0 = cpu_ms_by_program(tree(getpid()));
        const auto t0 = Clock::now();
        const std::string log_box = run_js(
            view,
            std::string("for (let i = 0; i < 100; i++) { ") + change +
                " await new Promise((r) => requestAnimationFrame(() => setTimeout(r, "
                "0))); } const b = document.querySelector('.chat-scroll')"
                ".getBoundingClientRect(); return `${innerWidth}x${innerHeight}, log "
                "${b.width}x${b.height}, ${document.getElementsByTagName('*').length} elements`;");
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const auto cpu1 = cpu_ms_by_program(tree(getpid()));
        std::printf("frames: %.1f ms wall, web %.2f ms CPU, ui %.2f ms CPU a frame (view %s)\n",
                    wall / 100, (cpu1.at("WebKitWebProcess") - cpu0.at("WebKitWebProcess")) / 100,
                    (cpu1.at("shell_window_bench") - cpu0.at("shell_window_bench")) / 100,
                    log_box.c_str());
      }
      std::fflush(stdout);
    }
    state.SetIterationTime(1);
  }
}
BENCHMARK(BM_LongInterview)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// ---- typing -------------------------------------------------------------------------------

// Types `count` characters into the box that `selector` finds, one a frame as a steady typist's
// keys come: each through the editor as a key's text is, then the frame that shows it laid out
// and painted. "median most" in ms from the key to that frame, or the failure.
const char* TYPE = R"(
  const box = document.querySelector(selector);
  if (!box) return "no " + selector;
  box.focus();
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  await frame();
  const keys = "the quick brown fox jumps over a lazy dog ";
  const times = [];
  for (let i = 0; i < count; ++i) {
    const began = performance.now();
    document.execCommand("insertText", false, keys[i % keys.length]);
    await frame();
    times.push(performance.now() - began);
  }
  if (box.value.length !== count) return "the box holds " + box.value.length + " characters";
  times.sort((a, b) => a - b);
  return times[times.length >> 1].toFixed(3) + " " + times[times.length - 1].toFixed(3);)";

struct Typed {
  std::string box;
  double median_ms = 0, max_ms = 0;
  double web_cpu_ms = 0, ui_cpu_ms = 0;  // a key
};
std::vector<Typed> typed;
constexpr int KEYS = 500;

// 500 characters into the answer box after a few turns, then 500 into the feedback box in the
// same window: what a key costs in each, from the key to its frame, and in CPU.
void BM_Typing(benchmark::State& state) {
  FakeService service;
  for (auto _ : state) {
    typed.clear();
    BenchWindow window(service.url());
    WebKitWebView* view = window.view();
    const std::string watching = run_js(view, WATCH_REPLIES);
    std::string last = watching == "true" ? answer(view, "Ada") : watching;
    for (int turn = 1;
         turn <= 20 && !last.empty() && std::isdigit(static_cast<unsigned char>(last[0])); ++turn) {
      last = answer(view, "Answer number " + std::to_string(turn) + ".");
    }
    if (last.empty() || !std::isdigit(static_cast<unsigned char>(last[0]))) {
      state.SkipWithError(("the turns before typing failed: " + last).c_str());
      return;
    }
    const std::string open_feedback = R"(
      [...document.querySelectorAll("button")].find((b) => b.textContent === "Feedback").click();
      while (!document.querySelector("#feedback-text")) await new Promise((r) => setTimeout(r, 5));
      return true;)";
    for (const auto& [name, selector, before] :
         {std::tuple{"answer box", ".composer-input", ""},
          {"feedback box", "#feedback-text", open_feedback.c_str()}}) {
      if (*before && run_js(view, before) != "true") {
        state.SkipWithError("the feedback dialog did not open");
        return;
      }
      const auto cpu0 = cpu_ms_by_program(tree(getpid()));
      const std::string figures =
          run_js(view, "const selector = " + nlohmann::json(selector).dump() +
                           "; const count = " + std::to_string(KEYS) + ";" + TYPE);
      const auto cpu1 = cpu_ms_by_program(tree(getpid()));
      Typed t{name};
      std::istringstream in(figures);
      if (!(in >> t.median_ms >> t.max_ms)) {
        state.SkipWithError((std::string(name) + ": " + figures).c_str());
        return;
      }
      t.web_cpu_ms = (cpu1.at("WebKitWebProcess") - cpu0.at("WebKitWebProcess")) / KEYS;
      t.ui_cpu_ms = (cpu1.at("shell_window_bench") - cpu0.at("shell_window_bench")) / KEYS;
      typed.push_back(t);
    }
    state.SetIterationTime(1);
  }
}
BENCHMARK(BM_Typing)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void summary() {
  auto figures = [](const std::string& name) {
    std::vector<double> seconds, pss;
    std::map<std::string, std::vector<double>> programs;
    for (const auto& s : starts[name]) {
      seconds.push_back(s.seconds);
      pss.push_back(double(s.pss) / 1024.0);
      for (const auto& [program, kib] : s.by_program) programs[program].push_back(kib / 1024.0);
    }
    std::map<std::string, double> by_program;
    for (auto& [program, values] : programs) by_program[program] = median(values);
    return std::tuple{median(seconds), median(pss), by_program};
  };
  if (!starts["app"].empty() && !starts["minibrowser"].empty()) {
    auto [app_time, app_pss, app_programs] = figures("app");
    auto [mini_time, mini_pss, mini_programs] = figures("minibrowser");
    std::printf("\n%-30s %12s %12s %8s\n", "median of cold starts", "app", "MiniBrowser", "ratio");
    std::printf("%-30s %10.0fms %10.0fms %7.2fx  (target <= 1.00x)\n", "start to greeting drawn",
                app_time * 1000, mini_time * 1000, app_time / mini_time);
    std::printf("%-30s %9.1fMiB %9.1fMiB %7.2fx  (target <= 0.90x)\n", "PSS, whole process tree",
                app_pss, mini_pss, app_pss / mini_pss);
    std::map<std::string, std::pair<double, double>> rows;
    for (const auto& [program, mib] : app_programs) rows[program].first = mib;
    for (const auto& [program, mib] : mini_programs) rows[program].second = mib;
    for (const auto& [program, pair] : rows) {
      std::printf("  PSS of %-22s %9.1fMiB %9.1fMiB\n", program.c_str(), pair.first, pair.second);
    }
  }
  if (!echo_ms.empty()) {
    std::printf("\nWebKit's own echo, same window: %.0f us a call (median of %zu runs of 2,000)\n",
                median(echo_ms) * 1000, echo_ms.size());
    if (!native_ms.empty()) {
      std::printf(
          "the bridge's native side: %.0f us a call (call handed to the dispatcher to its reply "
          "handed to WebKit; each run's mean, median of %zu runs)\n",
          median(native_ms) * 1000, native_ms.size());
    }
  }
  if (typed.size() == 2) {
    std::printf("\n%d characters typed, one a frame %18s %14s %16s\n", KEYS, "key->drawn med/max",
                "web CPU a key", "UI CPU a key");
    for (const auto& t : typed) {
      std::printf("  %-36s %7.1f / %5.1f ms %11.2f ms %13.2f ms\n", t.box.c_str(), t.median_ms,
                  t.max_ms, t.web_cpu_ms, t.ui_cpu_ms);
    }
    std::printf(
        "  answer box against feedback box: %.2fx key->drawn, %.2fx web CPU (target <= 1.5x)\n",
        typed[0].median_ms / typed[1].median_ms, typed[0].web_cpu_ms / typed[1].web_cpu_ms);
  }
  if (!checkpoints.empty()) {
    std::printf("\n%-6s %10s %22s", "turns", "PSS", "arrival->drawn med/max");
    for (const char* stage : STAGES) std::printf(" %17s", stage);
    std::printf(" %12s   %s\n", "web private", "PSS by program, MiB");
    for (const auto& c : checkpoints) {
      std::string programs;
      for (const auto& [program, kib] : c.by_program) {
        char item[96];
        std::snprintf(item, sizeof item, "%s%s %.1f", programs.empty() ? "" : ", ", program.c_str(),
                      kib / 1024.0);
        programs += item;
      }
      std::printf("%-6d %7.1fMiB %11.1f / %6.1f ms", c.turns, c.pss / 1024.0, c.median_ms,
                  c.max_ms);
      for (double ms : c.stage_median_ms) std::printf(" %14.1f ms", ms);
      std::printf(" %9.1fMiB   %s\n", c.web_private / 1024.0, programs.c_str());
    }
    if (std::getenv("BENCH_BARE_LOG")) {
      std::printf(
          "(bare log: each turn's bubbles put into the log by a script, not through the "
          "page; the times do not apply)\n");
    }
    if (after_last_idle) {
      std::printf("after %d s more idle: web private %.1fMiB\n", after_last_idle->first,
                  after_last_idle->second / 1024.0);
    }
    std::printf("\nCPU time a turn (all threads, since the checkpoint before), ms:\n");
    for (const auto& c : checkpoints) {
      std::printf("%-6d", c.turns);
      for (const auto& [program, ms] : c.cpu_ms_per_turn) {
        if (ms > 0) std::printf("  %s %.1f", program.c_str(), ms);
      }
      std::printf("   (over the 3 idle s:");
      for (const auto& [program, ms] : c.cpu_ms_idle) {
        if (ms > 0) std::printf(" %s %.0f", program.c_str(), ms);
      }
      std::printf(")\n");
    }
    std::printf(
        "(arrival: the service's answer; settled: the turn done on the native side; replied: its "
        "reply handed to WebKit; in page: the reply in the page's script; in log: the page has "
        "rendered it; drawn: its frame laid out and painted; stages are medians; web private: "
        "the web process's own written pages, which other programs on the machine do not "
        "share; target under 16 ms, PSS flat)\n");
  }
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
