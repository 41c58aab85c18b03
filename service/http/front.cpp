#include "service/http/front.hpp"

#include <unistd.h>

#include <cstdio>

#include <httplib.h>

#include "interview/write.hpp"
#include "json_text/json_text.hpp"

#include "service/body/body.hpp"
#include "text/fill.hpp"

namespace service::http {

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;
using text::fill;

constexpr std::string_view INTERVIEW = "/v1/interview";
constexpr std::string_view PLAN = "/v1/plan";
constexpr std::string_view FEEDBACK = "/v1/feedback";
constexpr std::string_view ERRORS = "/v1/errors";

constexpr std::string_view NO_ENDPOINT =
    "there is no such endpoint: POST /v1/interview, /v1/plan, /v1/feedback or /v1/errors";
constexpr std::string_view TOO_LARGE = "the body is larger than 32 MiB";
constexpr std::string_view FORM_TYPE = "application/x-www-form-urlencoded";
constexpr std::string_view FORM_TOO_LARGE =
    "a form-encoded body may be at most 8 KiB; send the JSON with Content-Type: application/json";
constexpr std::string_view UNREADABLE = "the request could not be read";
constexpr std::string_view FAILED = "the service failed: {}";
constexpr std::string_view STOPPING = "the service is stopping";
constexpr std::string_view NOT_KEPT = "the service couldn't keep it: {}";
constexpr std::string_view LOG_LINE = "{} {} {} ms\n";
constexpr std::string_view CANNOT_LISTEN =
    "listening on {} port {}: the address is in use or not this machine's";
constexpr std::size_t LOGGED_PATH_LIMIT = 120;

// Keep-alive connections that sit idle hold a thread, and keep a stop waiting, this long.
constexpr int KEEP_ALIVE_SECONDS = 2;

// The log line of a request is written after httplib has sent its answer, on the same thread.
thread_local Clock::time_point request_started;
thread_local std::string request_word;

Reply error(int http, std::string message) {
  Json body = Json::object();
  body["status"] = "error";
  body["message"] = std::move(message);
  return {http, "error", std::move(body)};
}

Reply ok(std::string_view member, Json payload) {
  Json body = Json::object();
  body["status"] = "ok";
  body[std::string(member)] = std::move(payload);
  return {200, "ok", std::move(body)};
}

Reply from(const engine::Outcome& outcome, std::string_view member) {
  if (outcome) return ok(member, *outcome);
  if (outcome.error().word == engine::Failure::Word::refused) {
    Json body = Json::object();
    body["status"] = "refused";
    body["message"] = outcome.error().message;
    return {outcome.error().http, "refused", std::move(body)};
  }
  return error(outcome.error().http, outcome.error().message);
}

// The path as one printable line, whatever the request held.
std::string printable(std::string_view path) {
  std::string out;
  for (const char c : path.substr(0, LOGGED_PATH_LIMIT)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  if (path.size() > LOGGED_PATH_LIMIT) out += "...";
  return out;
}

std::string dumped(const Json& body) {
  return json_text::compact(body);
}

}  // namespace

Front::Front(Config config, engine::Engine& engine, store::Store& store)
    : config_(std::move(config)),
      engine_(engine),
      store_(store),
      server_(std::make_unique<httplib::Server>()) {
  auto& server = *server_;
  const std::size_t threads = std::max<std::size_t>(1, config_.threads);
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_payload_max_length(BODY_LIMIT);
  server.set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
  // Headers and body go out in separate writes; without this a kept-alive client waits on
  // delayed acknowledgements for every answer.
  server.set_tcp_nodelay(true);
  server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    request_started = Clock::now();
    request_word = "error";
    return httplib::Server::HandlerResponse::Unhandled;
  });
  for (const auto path : {INTERVIEW, PLAN, FEEDBACK, ERRORS}) {
    server.Post(std::string(path),
                [this, path](const httplib::Request& request, httplib::Response& response) {
                  Reply reply;
                  try {
                    reply = answer(path, request.body);
                  } catch (const std::exception& e) {
                    reply = error(500, fill(FAILED, {e.what()}));
                  }
                  response.status = reply.http;
                  request_word = reply.word;
                  response.set_content(dumped(reply.body), "application/json");
                });
  }
  // Answers httplib makes itself (no such path, too large, unreadable) get the envelope too.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request& request, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        // httplib reads form-encoded bodies under a small limit of its own.
        const bool form = request.get_header_value("Content-Type").starts_with(FORM_TYPE);
        std::string message(response.status == 404   ? NO_ENDPOINT
                            : response.status != 413 ? UNREADABLE
                            : form                   ? FORM_TOO_LARGE
                                                     : TOO_LARGE);
        response.set_content(dumped(error(response.status, std::move(message)).body),
                             "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
    log(request.path, request_word.empty() ? "error" : request_word, request_started);
    request_word.clear();
  });
}

Front::~Front() = default;

std::expected<int, std::string> Front::bind() {
  const int port = config_.port == 0
                       ? server_->bind_to_any_port(config_.address)
                       : (server_->bind_to_port(config_.address, config_.port) ? config_.port : -1);
  if (port < 0)
    return std::unexpected(fill(CANNOT_LISTEN, {config_.address, std::to_string(config_.port)}));
  return port;
}

void Front::run() {
  server_->listen_after_bind();
}

void Front::stop() {
  {
    std::lock_guard lock(pause_mutex_);
    stopping_ = true;
  }
  pause_wake_.notify_all();
  server_->stop();
}

bool Front::pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(pause_mutex_);
  return !pause_wake_.wait_for(lock, delay, [this] { return stopping_; });
}

void Front::log(std::string_view path, std::string_view word, Clock::time_point started) {
  const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  char milliseconds[32];
  std::snprintf(milliseconds, sizeof milliseconds, "%.2f", ms);
  const auto line = fill(LOG_LINE, {printable(path), word, milliseconds});
  std::lock_guard lock(log_mutex_);
  for (std::size_t written = 0; written < line.size();) {
    const auto n = ::write(config_.log_fd, line.data() + written, line.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
}

Reply Front::answer(std::string_view path, std::string_view text) {
  const auto json = body::parse(text);
  if (!json) return error(400, json.error());

  std::optional<engine::Request> interviewer;
  std::optional<body::Feedback> note;
  std::optional<body::Report> report;
  if (path == INTERVIEW || path == PLAN) {
    auto checked = body::interviewer_request(*json);
    if (!checked) return error(400, checked.error());
    interviewer = std::move(*checked);
  } else if (path == FEEDBACK) {
    auto checked = body::feedback(*json);
    if (!checked) return error(400, checked.error());
    note = std::move(*checked);
  } else if (path == ERRORS) {
    auto checked = body::report(*json);
    if (!checked) return error(400, checked.error());
    report = std::move(*checked);
  } else {
    return error(404, std::string(NO_ENDPOINT));
  }

  const auto& switches = config_.switches;
  if (switches.full) {
    Json body = Json::object();
    body["status"] = "full";
    body["reason"] = *switches.full;
    return {503, "full", std::move(body)};
  }
  if (switches.refuse) {
    Json body = Json::object();
    body["status"] = "refused";
    body["message"] = *switches.refuse;
    return {422, "refused", std::move(body)};
  }
  if (switches.delay.count() > 0 && !pause(switches.delay))
    return error(503, std::string(STOPPING));

  if (interviewer) {
    return path == INTERVIEW ? from(engine_.turn(*interviewer), "turn")
                             : from(engine_.plan(*interviewer), "plan");
  }
  const auto kept = note ? store_.add(*note) : store_.add(*report);
  if (!kept) return error(500, fill(NOT_KEPT, {kept.error()}));
  return ok("id", *kept);
}

}  // namespace service::http
