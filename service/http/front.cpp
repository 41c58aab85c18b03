/*
 * Turns HTTP requests into engine and store calls, and each result into a JSON envelope led by a
 * status word. The constructor wires the hooks: a pre-routing check refuses what a web page could
 * send, the POST routes pass the body to answer(), an error hook fills in answers that have no
 * body, and the logger writes one line at the end. Thread-local variables carry the start time and
 * status word between those hooks. bind() has to succeed before run(), because the Host check
 * compares against the port it stores. stop() may come from another thread, so its flag sits
 * behind a mutex that pause() shares.
 */
#include "service/http/front.hpp"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>

#include <httplib.h>

#include "json_text/json_text.hpp"

#include "service/body/body.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"

namespace service::http {

namespace {

using Clock = std::chrono::steady_clock;
using OrderedJson = nlohmann::ordered_json;
using text::fill;

// These serve both as the registered routes and as the values answer() compares with, so a new
// endpoint needs its route and a branch there.
constexpr std::string_view INTERVIEW = "/v1/interview";
constexpr std::string_view PLAN = "/v1/plan";
constexpr std::string_view FEEDBACK = "/v1/feedback";
constexpr std::string_view ERRORS = "/v1/errors";

constexpr std::string_view NO_ENDPOINT =
    "there is no such endpoint: POST /v1/interview, /v1/plan, /v1/feedback or /v1/errors";
// The size is written out, not computed, so it has to change together with BODY_LIMIT.
constexpr std::string_view TOO_LARGE = "the body is larger than 32 MiB";
constexpr std::string_view UNREADABLE = "the request could not be read";
constexpr std::string_view BUSY = "the service has too many connections waiting; try again shortly";
constexpr std::string_view TOO_SLOW = "the request did not arrive within {} seconds";
constexpr std::string_view HEAD_TOO_BIG = "the request's headers are larger than 64 KiB";
constexpr std::string_view NO_LENGTH = "the body must be sent with a Content-Length header";
constexpr std::string_view ENCODED =
    "the body must be sent as it is, without a Content-Encoding such as gzip";
constexpr std::string_view FROM_A_PAGE =
    "requests from web pages are refused: this service takes no request with an Origin header";
constexpr std::string_view WRONG_HOST =
    "the Host header must be localhost, a 127.x.x.x address or [::1], with port {}";
constexpr std::string_view NOT_JSON_TYPE =
    "the body must be sent as Content-Type: application/json";
constexpr std::string_view JSON_TYPE = "application/json";
constexpr std::string_view FAILED = "the service failed: {}";
constexpr std::string_view STOPPING = "the service is stopping";
constexpr std::string_view NOT_KEPT = "the service couldn't keep it: {}";
constexpr std::string_view LOG_LINE = "{} {} {} ms\n";
constexpr std::string_view CANNOT_LISTEN =
    "listening on {} port {}: the address is in use or not this machine's";
// Counted in bytes of the raw path, before escaping: 120 control bytes come out as 480 characters,
// then "..." if the path was longer.
constexpr std::size_t LOGGED_PATH_LIMIT = 120;
// The log's path for a connection answered before its request line came.
constexpr std::string_view NO_PATH = "-";

// The log line of a request is written after httplib has sent its answer, on the same thread.
thread_local Clock::time_point request_started;
// Set to "error" before routing, replaced by the route's own word, then read and cleared by the
// logger. Being per thread, it needs no lock.
thread_local std::string request_word;

// The ordered JSON type keeps insertion order, so "status" comes first in the text sent. The word
// is also kept outside the body, for the log.
Reply error(int http, std::string message) {
  OrderedJson body = OrderedJson::object();
  body["status"] = "error";
  body["message"] = std::move(message);
  return {http, "error", std::move(body)};
}

Reply ok(std::string_view member, OrderedJson payload) {
  OrderedJson body = OrderedJson::object();
  body["status"] = "ok";
  body[std::string(member)] = std::move(payload);
  return {200, "ok", std::move(body)};
}

// Three outcomes: a value goes under `member`, a refusal keeps its own status word, and any other
// failure becomes an "error". The HTTP status of both failures is the engine's choice.
Reply from(const engine::Outcome& outcome, std::string_view member) {
  if (outcome) return ok(member, *outcome);
  if (outcome.error().word == engine::Failure::Word::refused) {
    OrderedJson body = OrderedJson::object();
    body["status"] = "refused";
    body["message"] = outcome.error().message;
    return {outcome.error().http, "refused", std::move(body)};
  }
  return error(outcome.error().http, outcome.error().message);
}

// The path as one printable line, whatever the request held. Every byte past ASCII is escaped
// too: a raw or UTF-8 C1 control (CSI among them) is a command to many terminals, and a path a
// client sent as it should is ASCII.
std::string printable(std::string_view path) {
  std::string out;
  for (const char c : path.substr(0, LOGGED_PATH_LIMIT)) {
    // Where char is signed, byte 0x9b would otherwise widen to a negative int and print as
    // ffffff9b. Through the cast it gives \x9b, four characters that fit the buffer with their
    // terminator.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) {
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

std::string dumped(const OrderedJson& body) {
  return json_text::compact(body);
}

bool is_loopback_name(std::string_view host) {
  if (text::lower(host) == "localhost") return true;
  // inet_pton needs a terminated string, which a view into a header does not promise.
  const std::string literal(host);
  in_addr v4{};
  if (::inet_pton(AF_INET, literal.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return false;
}

// A Host header naming this service as only this machine can: a loopback name or address (or the
// address it listens on) with its port. A page whose name was rebound to 127.0.0.1 sends its own
// name here.
bool is_own_host(std::string_view host, int port, std::string_view listening) {
  std::string_view name = host, port_text;
  // An IPv6 address has colons of its own, so brackets mark where it ends: "[::1]:8787" gives the
  // name "::1" and the port text "8787".
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(1, close - 1);
    const auto after = host.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return false;
    port_text = after.empty() ? after : after.substr(1);
    const std::string literal(name);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, literal.c_str(), &v6) != 1) return false;
    // Any spelling of the IPv6 loopback passes, since the parsed form is tested; another address
    // must match the configured one character for character.
    if (!IN6_IS_ADDR_LOOPBACK(&v6) && name != listening) return false;
  } else {
    // Without brackets the last colon starts the port. A bare "::1" therefore splits into ":" and
    // "1" and is refused.
    const auto colon = host.rfind(':');
    if (colon != std::string_view::npos) {
      name = host.substr(0, colon);
      port_text = host.substr(colon + 1);
    }
    // The empty-name test keeps a missing Host header from matching an empty configured address.
    if (!is_loopback_name(name) && (name != listening || name.empty())) return false;
  }
  // "localhost:" leaves the same empty port text as "localhost", so the dangling colon is caught
  // before the default port applies.
  if (port_text.empty() && host.ends_with(':')) return false;
  // A Host without a port means HTTP's default, 80. Otherwise the digits are compared as text, so
  // "08787" does not match 8787.
  return port_text.empty() ? port == 80 : port_text == std::to_string(port);
}

bool is_json_type(std::string_view type) {
  // Parameters are cut off first: "application/json; charset=utf-8" is compared as
  // "application/json". With no semicolon, find gives npos and min falls back to the full length.
  const auto media = type.substr(0, std::min(type.find(';'), type.size()));
  return text::lower(text::trim(media)) == JSON_TYPE;
}

// Overrides whatever body limit the configuration holds, so the accept loop and httplib refuse
// bodies at the same size.
Limits with_body_limit(Limits limits) {
  limits.body_limit = BODY_LIMIT;
  return limits;
}

LoopTexts loop_texts(const Limits& limits) {
  // Rounded up, so a deadline of 1500 ms is reported as 2 seconds and one under a second never as
  // 0.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits.read_deadline).count();
  // These are matched to the members of LoopTexts by position; swapping two would send the wrong
  // message with a status.
  return {dumped(error(503, std::string(BUSY)).body),
          dumped(error(408, fill(TOO_SLOW, {std::to_string(seconds)})).body),
          dumped(error(431, std::string(HEAD_TOO_BIG)).body),
          dumped(error(411, std::string(NO_LENGTH)).body),
          dumped(error(413, std::string(TOO_LARGE)).body),
          dumped(error(400, std::string(UNREADABLE)).body),
          dumped(error(415, std::string(ENCODED)).body)};
}

}  // namespace

// `config` is moved from in the first initializer, so the later ones read config_. That relies on
// config_ being declared before server_.
Front::Front(Config config, engine::Engine& engine, store::Store& store)
    : config_(std::move(config)),
      engine_(engine),
      store_(store),
      server_(std::make_unique<Listener>(with_body_limit(config_.limits),
                                         loop_texts(config_.limits),
                                         [this](std::string_view path, Clock::time_point since) {
                                           // Called on the accept loop's thread while workers may
                                           // be logging too, which is why log() takes a mutex.
                                           log(path.empty() ? NO_PATH : path, "error", since);
                                         })) {
  auto& server = *server_;
  server.set_payload_max_length(BODY_LIMIT);
  server.set_pre_routing_handler([this](const httplib::Request& request,
                                        httplib::Response& response) {
    request_started = Clock::now();
    request_word = "error";
    // What a web page in a browser cannot help sending: an Origin, its own name as the Host, or
    // (to get past a preflight) a body type other than JSON. No handler sees the request, and
    // the connection closes after the answer.
    std::optional<Reply> refused;
    if (request.has_header("Origin"))
      refused = error(403, std::string(FROM_A_PAGE));
    else if (!is_own_host(request.get_header_value("Host"), port_, config_.address))
      refused = error(403, fill(WRONG_HOST, {std::to_string(port_)}));
    else if (request.method == "POST" && !is_json_type(request.get_header_value("Content-Type")))
      refused = error(415, std::string(NOT_JSON_TYPE));
    // Unhandled lets httplib carry on to the routes.
    if (!refused) return httplib::Server::HandlerResponse::Unhandled;
    response.status = refused->http;
    response.set_header("Connection", "close");
    response.set_content(dumped(refused->body), "application/json");
    // Sets a thread-local flag that the worker checks once the request is processed, so it must be
    // called on the thread serving the request.
    Listener::close_after_answer();
    return httplib::Server::HandlerResponse::Handled;
  });
  // Capturing `path` by value copies just the view; the text it points to is a constant that
  // outlives the server.
  for (const auto path : {INTERVIEW, PLAN, FEEDBACK, ERRORS}) {
    server.Post(std::string(path),
                [this, path](const httplib::Request& request, httplib::Response& response) {
                  Reply reply;
                  try {
                    reply = answer(path, request.body);
                  } catch (const std::exception& e) {
                    // Caught here so the client gets the envelope and the log still gets its line,
                    // whichever call threw.
                    reply = error(500, fill(FAILED, {e.what()}));
                  }
                  response.status = reply.http;
                  request_word = reply.word;
                  response.set_content(dumped(reply.body), "application/json");
                });
  }
  // Answers httplib makes itself (no such path, too large, unreadable) get the envelope too.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& response) {
        // httplib also runs this hook for error statuses the handlers set themselves. A body
        // already there is a finished envelope, such as a 422 refusal, and must not be
        // overwritten.
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        std::string message(response.status == 404   ? NO_ENDPOINT
                            : response.status == 413 ? TOO_LARGE
                                                     : UNREADABLE);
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
  // The two httplib calls report differently, one by port number and one by bool; both are reduced
  // to a port, with a negative number for failure.
  const int port = config_.port == 0
                       ? server_->bind_to_any_port(config_.address)
                       : (server_->bind_to_port(config_.address, config_.port) ? config_.port : -1);
  if (port < 0)
    return std::unexpected(fill(CANNOT_LISTEN, {config_.address, std::to_string(config_.port)}));
  // Stored for the Host check, which would compare against 0 if requests were served before this.
  port_ = port;
  return port;
}

void Front::run() {
  server_->serve();
}

void Front::stop() {
  {
    // Changing the flag under the mutex means a pause() that has just tested it cannot miss the
    // notification.
    std::lock_guard lock(pause_mutex_);
    stopping_ = true;
  }
  // Serving ends by joining the workers, so one still in pause() would hold up the shutdown for
  // the rest of its delay.
  pause_wake_.notify_all();
  server_->halt();
}

bool Front::pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(pause_mutex_);
  // The predicate form ignores spurious wake-ups and returns the flag's value: true after the full
  // delay, false at once if stop() came first.
  return !pause_wake_.wait_for(lock, delay, [this] { return stopping_; });
}

void Front::log(std::string_view path, std::string_view word, Clock::time_point started) {
  const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  char milliseconds[32];
  std::snprintf(milliseconds, sizeof milliseconds, "%.2f", ms);
  const auto line = fill(LOG_LINE, {printable(path), word, milliseconds});
  // Held across the loop, since a line may take several writes and another thread's must not land
  // in between.
  std::lock_guard lock(log_mutex_);
  for (std::size_t written = 0; written < line.size();) {
    const auto n = ::write(config_.log_fd, line.data() + written, line.size() - written);
    // A log that cannot be written loses the rest of the line; the request is not affected.
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
}

Reply Front::answer(std::string_view path, std::string_view text) {
  const auto json = body::parse(text);
  if (!json) return error(400, json.error());

  // Exactly one of these is filled by the branches below, and the end of the method relies on that
  // to choose the call.
  std::optional<engine::Request> interviewer;
  std::optional<body::Feedback> note;
  std::optional<body::Report> report;
  if (path == INTERVIEW || path == PLAN) {
    auto checked = body::interviewer_request(*json);
    // An overlong prompt is told apart by comparing the message with its constant, so that check
    // has to return this very text.
    if (!checked)
      return error(checked.error() == body::PROMPT_TOO_LONG ? 413 : 400, checked.error());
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

  // The switches come after the body checks, so a malformed body still gets its 400. If both are
  // set, "full" wins over "refuse", and neither waits for the delay.
  const auto& switches = config_.switches;
  if (switches.full) {
    OrderedJson body = OrderedJson::object();
    body["status"] = "full";
    body["reason"] = *switches.full;
    return {503, "full", std::move(body)};
  }
  if (switches.refuse) {
    OrderedJson body = OrderedJson::object();
    body["status"] = "refused";
    body["message"] = *switches.refuse;
    return {422, "refused", std::move(body)};
  }
  // The wait blocks the calling thread, so a worker is occupied for as long as the delay lasts.
  if (switches.delay.count() > 0 && !pause(switches.delay))
    return error(503, std::string(STOPPING));

  if (interviewer) {
    return path == INTERVIEW ? from(engine_.turn(*interviewer), "turn")
                             : from(engine_.plan(*interviewer), "plan");
  }
  // With the interviewer case returned above, no note means the report is set, so dereferencing it
  // is valid.
  const auto kept = note ? store_.add(*note) : store_.add(*report);
  if (!kept) return error(500, fill(NOT_KEPT, {kept.error()}));
  return ok("id", *kept);
}

}  // namespace service::http
