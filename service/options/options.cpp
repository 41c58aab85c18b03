/*
 * Turns the argument list into an Options value or an error text, in two stages. The loop reads
 * flag and value pairs, sends numbers through whole or seconds for range checks, and holds back
 * the data folder, URL and model in optionals. Afterwards those three are settled: the command
 * line wins over the environment, and the URL also has a built-in default. The first bad argument
 * ends parsing, and env is not called until every argument has passed.
 */
#include "service/options/options.hpp"

#include <charconv>
#include <cmath>

namespace service::options {

// The extern declaration in options.hpp gives this const external linkage; without it, the name
// would be local to this source file. The defaults and limits in the text are plain words, so
// changing a default in Options or a range in parse means editing them here too.
const std::string_view HELP =
    R"(orrin-preview-service: the local stand-in for Orrin Preview's interview service.

It answers the app's four requests (POST /v1/interview, /v1/plan, /v1/feedback
and /v1/errors) on this machine, so the app runs and is tested offline. Feedback
notes and error reports are kept in an SQLite file in the data folder.

Usage: orrin-preview-service [options]

Where it listens
  --listen ADDRESS     address to listen on (default 127.0.0.1, this machine only)
  --port N             port to listen on (default 8787; 0 picks a free one)
  --threads N          requests served at once (default 8)
  --data DIR           data folder (default $XDG_DATA_HOME/orrin-preview-service,
                       or ~/.local/share/orrin-preview-service)

Who answers the interview
  --engine scripted    the default: a scripted interviewer, offline and repeatable
  --engine openai      a model behind an OpenAI-compatible /chat/completions API,
                       such as a llama.cpp server, Ollama, vLLM or a hosted provider
  --openai-url URL     its API base (default $OPENAI_BASE_URL, or
                       http://127.0.0.1:8080/v1); a key is only sent over
                       https, or over http to this machine
  --openai-model NAME  the model to ask (default $OPENAI_MODEL; required)
  --openai-key-env VAR the environment variable that holds the API key
                       (default OPENAI_API_KEY; unset means no key is sent).
                       The key is never taken from the command line, never
                       logged and never put in an answer.
  --openai-timeout S   seconds to wait for the model (default 100)

Trying the app's failure paths
  --full REASON        answer every request "full", with REASON
  --refuse MESSAGE     answer every request "refused", with MESSAGE
  --delay SECONDS      wait this long before every answer (fractions allowed)

  --help               show this text

Only programs on this machine are served: a request with an Origin header (a web
page in a browser), a Host header other than localhost, 127.x.x.x or [::1] with
this port, or a body not sent as Content-Type: application/json is refused. Each
request must arrive whole within 10 seconds; past 64 connections waiting, the
service answers 503 at once. The data folder is kept readable by you alone.

Each request writes one line on standard error: the path, the status word and
the milliseconds it took. Bodies, prompts and keys are never written. SIGINT or
SIGTERM stops the service after the requests under way are answered.

Example: orrin-preview-service --port 8787 --delay 3
)";

namespace {

constexpr std::string_view DEFAULT_OPENAI_URL = "http://127.0.0.1:8080/v1";
constexpr std::string_view DATA_FOLDER = "orrin-preview-service";

std::unexpected<std::string> bad(std::string text) {
  return std::unexpected(std::move(text));
}

// Accepts only text that is a number from end to end. from_chars stops at the first character it
// can't use, so "80x" leaves end short and is refused, as are empty text, a leading space or plus,
// and values too big for long. A minus sign is read, so callers must check the lower bound too.
std::optional<long> whole(const std::string& text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> seconds(const std::string& text) {
  // stod throws when the text starts with no number or the value is out of range; both become
  // none, so parse can give its own message.
  try {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    // stod also reads "nan", which would slip past both comparisons, so isfinite is needed. The
    // used count refuses trailing text such as "3s".
    if (used != text.size() || !std::isfinite(value) || value < 0 || value > 86400)
      return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::expected<Options, std::string> parse(
    const std::vector<std::string>& args,
    const std::function<std::optional<std::string>(const std::string&)>& env) {
  Options options;
  std::optional<std::string> data, url, model;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Help returns at once with data still empty, so a caller must test help before using the
    // other fields. A bad argument standing earlier has already returned its error.
    if (flag == "--help" || flag == "-h") {
      options.help = true;
      return options;
    }
    if (!flag.starts_with("--")) return bad("unknown argument " + flag + "; see --help");
    if (i + 1 >= args.size()) return bad(flag + " needs a value; see --help");
    // Moves i past the value, so the next round starts at the next flag. Values are taken as they
    // stand, even with leading dashes: "--full --help" sets the reason to "--help". A repeated
    // flag overwrites the earlier value.
    const std::string& value = args[++i];
    if (flag == "--listen") {
      if (value.empty()) return bad("--listen needs an address");
      options.http.address = value;
    } else if (flag == "--port") {
      const auto port = whole(value);
      if (!port || *port < 0 || *port > 65535)
        return bad("--port must be a number from 0 to 65535");
      options.http.port = static_cast<int>(*port);
    } else if (flag == "--threads") {
      const auto threads = whole(value);
      if (!threads || *threads < 1 || *threads > 256) return bad("--threads must be from 1 to 256");
      options.http.limits.threads = static_cast<std::size_t>(*threads);
    } else if (flag == "--data") {
      if (value.empty()) return bad("--data needs a folder");
      data = value;
    } else if (flag == "--engine") {
      if (value == "scripted")
        options.engine = EngineKind::scripted;
      else if (value == "openai")
        options.engine = EngineKind::openai;
      else
        return bad("--engine must be scripted or openai");
    } else if (flag == "--openai-url") {
      url = value;
    } else if (flag == "--openai-model") {
      model = value;
    } else if (flag == "--openai-key-env") {
      if (value.empty()) return bad("--openai-key-env needs a variable name");
      options.openai_key_env = value;
    } else if (flag == "--openai-timeout") {
      const auto timeout = whole(value);
      if (!timeout || *timeout < 1 || *timeout > 3600)
        return bad("--openai-timeout must be from 1 to 3600 seconds");
      options.openai_timeout = std::chrono::seconds(*timeout);
    } else if (flag == "--full") {
      options.http.switches.full = value;
    } else if (flag == "--refuse") {
      options.http.switches.refuse = value;
    } else if (flag == "--delay") {
      const auto delay = seconds(value);
      if (!delay) return bad("--delay must be a number of seconds from 0 to 86400");
      // Rounded to whole milliseconds: 0.25 becomes 250, and 0.0004 becomes 0.
      options.http.switches.delay = std::chrono::milliseconds(std::llround(*delay * 1000));
    } else {
      return bad("unknown option " + flag + "; see --help");
    }
  }

  // A --data folder is used as given, with no name added. An empty or relative XDG_DATA_HOME is
  // passed over and HOME is tried next.
  if (data) {
    options.data = *data;
  } else if (const auto xdg = env("XDG_DATA_HOME");
             xdg && std::filesystem::path(*xdg).is_absolute()) {
    options.data = std::filesystem::path(*xdg) / DATA_FOLDER;
  } else if (const auto home = env("HOME"); home && !home->empty()) {
    options.data = std::filesystem::path(*home) / ".local" / "share" / DATA_FOLDER;
  } else {
    return bad("no data folder: HOME is not set, so give --data DIR");
  }
  options.openai_url =
      url ? *url : env("OPENAI_BASE_URL").value_or(std::string(DEFAULT_OPENAI_URL));
  // Stays empty when neither the flag nor the variable names a model.
  options.openai_model = model ? *model : env("OPENAI_MODEL").value_or("");
  return options;
}

}  // namespace service::options
