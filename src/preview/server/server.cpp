#include "preview/server/server.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include <boost/url/parse.hpp>

#include "json_text/json_text.hpp"
#include "runtime/child.hpp"
#include "runtime/exit_code.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"

namespace preview::server {

using text::fill;
namespace {

using std::chrono::steady_clock;

constexpr std::string_view HTTPS_PREFIX = "https://";
constexpr std::string_view LOOPBACK_PREFIXES[] = {
    "http://127.0.0.1:", "http://localhost:", "http://[::1]:"};
// Where an address's host and port end, for curl as for any reader of URLs.
constexpr std::string_view AFTER_AUTHORITY = "/?#";
constexpr unsigned MAX_PORT = 65535;
constexpr int CURL_COULDNT_RESOLVE_HOST = 6;
constexpr int CURL_COULDNT_CONNECT = 7;
constexpr int CURL_OPERATION_TIMEDOUT = 28;
// What --write-out adds after the body: a newline and the three digits of the status.
constexpr std::size_t STATUS_LINE_BYTES = 4;
// curl keeps its own --max-time; this only catches a curl that hangs past it.
constexpr std::chrono::seconds KILL_GRACE{5};

// Digits of a port curl takes: at least one, at most 65535.
bool is_port(std::string_view text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos) {
    return false;
  }
  unsigned port = 0;
  for (char c : text) port = port * 10 + static_cast<unsigned>(c - '0');
  return port <= MAX_PORT;
}

// An address's host and port, after its scheme's "//": up to the first of "/?#", where curl and
// every reader of URLs end them.
std::string_view authority_of(std::string_view rest) {
  return rest.substr(0, rest.find_first_of(AFTER_AUTHORITY));
}

// The prefix alone is only text: "http://127.0.0.1:1@127.0.0.2:80" starts with a loopback one
// and names another host. So an address must be a well-formed URL, and either https, or plain
// http whose authority is exactly a loopback host and a port. The authority is cut from the
// text itself, so no parser's reading of where it ends (which curl might not share) decides.
bool allowed_address(std::string_view base) {
  if (!boost::urls::parse_absolute_uri(base)) return false;
  if (base.starts_with(HTTPS_PREFIX)) {
    const auto authority =
        boost::urls::parse_authority(authority_of(base.substr(HTTPS_PREFIX.size())));
    return authority && !authority->encoded_host().empty() &&
           (!authority->has_port() || is_port(authority->port()));
  }
  return std::ranges::any_of(LOOPBACK_PREFIXES, [&](std::string_view prefix) {
    return base.starts_with(prefix) && is_port(authority_of(base.substr(prefix.size())));
  });
}

std::string seconds_text(std::chrono::seconds limit) {
  return std::to_string(limit.count());
}

std::optional<std::uint16_t> parse_status(std::string_view line) {
  if (line.starts_with('+')) line.remove_prefix(1);
  if (line.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

Problem child_problem(const runtime::ChildError& error, std::string_view curl) {
  switch (error.step) {
    case runtime::ChildStep::start:
      return Problem::unexpected(fill(STARTING_DETAILS, {curl, error.text}));
    case runtime::ChildStep::input:
      return Problem::unexpected(NO_INPUT_DETAILS);
    case runtime::ChildStep::write:
      return Problem::unexpected(fill(SENDING_DETAILS, {error.text}));
    case runtime::ChildStep::wait:
      break;
  }
  return Problem::unexpected(fill(WAITING_DETAILS, {error.text}));
}

}  // namespace

Result<Server> Server::make(std::string_view base) {
  return make(base, std::string(CURL));
}

Result<Server> Server::make(std::string_view base, std::string curl) {
  while (base.ends_with('/')) base.remove_suffix(1);
  if (!allowed_address(base)) return fail(Problem::unexpected(fill(BAD_BASE_DETAILS, {base})));
  Server server(std::string(base), std::move(curl));
  // Allowed and not https: plain http to this computer's loopback address.
  server.loopback_ = !base.starts_with(HTTPS_PREFIX);
  return server;
}

Server::Server(std::string base, std::string curl)
    : base_(std::move(base)), curl_(std::move(curl)), record_(std::make_unique<Record>()) {}

std::string_view Server::unreachable_message() const {
  return loopback_ ? LOCAL_OFFLINE_MESSAGE : OFFLINE_MESSAGE;
}

std::vector<std::string> curl_arguments(std::string_view url, std::chrono::seconds limit) {
  return {"-q",
          "--silent",
          "--show-error",
          "--proto",
          "=http,https",
          "--max-time",
          seconds_text(limit),
          "--header",
          "Content-Type: application/json",
          "--data-binary",
          "@-",
          "--write-out",
          "\n%{http_code}",
          std::string(url)};
}

runtime::Task<Result<Reply>> Server::call(std::string path, nlohmann::json body,
                                          std::chrono::seconds limit) {
  if (readiness_) {
    auto ready = co_await readiness_->ready();
    if (!ready)
      co_return fail(Problem(ProblemKind::unexpected, unreachable_message(), ready.error()));
  }
  const auto started = steady_clock::now();
  const std::string url = base_ + path;
  // Invalid UTF-8 in a string becomes U+FFFD rather than failing the whole request.
  std::string input = json_text::compact(body);
  runtime::ChildOptions options;
  options.limit = limit + KILL_GRACE;
  options.output_limit = ANSWER_LIMIT + STATUS_LINE_BYTES;

  auto ran = co_await runtime::run_child(curl_, curl_arguments(url, limit), std::move(input),
                                         std::move(options));
  if (!ran) co_return fail(child_problem(ran.error(), curl_));
  // The limit is the body's: the status line after it does not count.
  const std::size_t body_end = ran->out.rfind('\n');
  const std::size_t body_bytes = body_end == std::string::npos ? ran->out.size() : body_end;
  if (ran->output_cut || body_bytes > ANSWER_LIMIT) {
    note(path, std::nullopt, started);
    co_return fail(Problem::unexpected(
        fill(ANSWER_TOO_LONG_DETAILS, {url, std::to_string(ANSWER_LIMIT_MIB)})));
  }

  const std::string out = text::valid_utf8(ran->out);
  const std::string err_text = text::valid_utf8(ran->err);
  const std::string_view err = text::trim(err_text);

  if (ran->code != 0) {
    note(path, std::nullopt, started);
    if (ran->timed_out || ran->code == CURL_OPERATION_TIMEDOUT) co_return fail(too_slow(limit));
    if (ran->code == CURL_COULDNT_RESOLVE_HOST || ran->code == CURL_COULDNT_CONNECT) {
      co_return fail(Problem(ProblemKind::unexpected, unreachable_message(),
                             fill(UNREACHABLE_DETAILS, {base_, err})));
    }
    co_return fail(Problem::unexpected(
        fill(CURL_ENDED_DETAILS, {runtime::exit_code_text(ran->code), url, err})));
  }

  Result<Reply> reply = read_reply(out);
  note(path, reply ? std::optional<std::uint16_t>(reply->status) : std::nullopt, started);
  co_return reply;
}

void Server::note(std::string_view path, std::optional<std::uint16_t> status,
                  steady_clock::time_point started) {
  auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - started);
  LastCall call{std::string(path),
                static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count())), status};
  std::lock_guard lock(record_->mutex);
  record_->last = std::move(call);
}

std::optional<LastCall> Server::last_call() const {
  std::lock_guard lock(record_->mutex);
  return record_->last;
}

Result<Reply> read_reply(std::string_view output) {
  const std::size_t newline = output.rfind('\n');
  if (newline == std::string_view::npos) {
    return fail(Problem::unexpected(fill(NO_STATUS_LINE_DETAILS, {output})));
  }
  const std::string_view line = output.substr(newline + 1);
  const std::optional<std::uint16_t> status = parse_status(text::trim(line));
  if (!status) return fail(Problem::unexpected(fill(STATUS_NOT_NUMBER_DETAILS, {line})));

  const std::string_view body = output.substr(0, newline);
  auto json = json_text::parse(body, json_text::DEPTH_LIMIT);
  if (!json) {
    return fail(
        Problem::unexpected(fill(NOT_JSON_DETAILS, {std::to_string(*status), json.error(), body})));
  }
  return Reply{*status, std::move(*json)};
}

Problem too_slow(std::chrono::seconds limit) {
  return Problem(ProblemKind::too_slow, fill(TOO_SLOW_MESSAGE, {seconds_text(limit)}), "");
}

}  // namespace preview::server
