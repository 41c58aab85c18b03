/*
 * Asks a chat-completions server for one interview turn or for the closing plan, and turns its
 * reply into a payload or a failure. make splits the base address into an origin and a path once;
 * turn and plan then each pair a system message with a schema and pass both to complete, which
 * asks again with a weaker response_format when the server rejects one. Replies that aren't such a
 * rejection go to read_completion, which finds the message, reads its JSON and checks it against
 * the schema. Nothing is remembered between calls, so the prompt must carry all of the
 * conversation the model needs.
 */
#include "service/openai/openai.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

#include <httplib.h>

#include "interview/interview.hpp"
#include "json_text/json_text.hpp"
#include "secret/secret.hpp"
#include "service/openai/extract.hpp"
#include "service/openai/schema_check.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"

namespace service::openai {

using Json = nlohmann::json;

// The order of topics and the rule of one question per turn are only asked of the model; nothing
// in this class enforces them. The member names and stage words used here have to agree with
// interview::turn_schema(), which the reply is checked against.
const std::string_view TURN_SYSTEM =
    "You are Orrin, a warm, curious interviewer holding a short kickoff interview with a person "
    "about an app they want to build. Speak plain, friendly American English with American "
    "spelling, in short sentences, and call the person by their name when you have one. Cover six "
    "topics in this order, one question per turn: the idea (idea), who it is for (audience), why "
    "they want it (why), how it should feel (feel), where it runs (platform) and what done looks "
    "like (done). Each turn, react to what they said in a sentence, then ask your one question, "
    "and set asks to the topic you ask about, or to an empty string when you ask about none. Keep "
    "the summary current: fill each topic's field from their own answers and give the app a short "
    "title from the idea. Put ideas of your own that they have not taken up in suggestions, and "
    "drop those they decline. Never ask two questions in a row without a statement turn between "
    "them, unless you are asking a new topic's question. Use each stock phrase at most once. When "
    "all six topics are asked and filled, ask once whether there is anything else they want in "
    "the first version. When they say there is nothing else, read the summary back with stage "
    "\"review\" and end with a statement. If they want a change, go back to stage "
    "\"interviewing\" and ask about it; when they agree, use stage \"complete\". Answer only with "
    "the JSON object the schema describes.";

// The count of four to seven steps is a request only: plan_schema sets no limit, so a plan with
// two steps passes.
const std::string_view PLAN_SYSTEM =
    "You are Orrin, who has just finished a kickoff interview about an app the person wants to "
    "build. Write their plan in plain, friendly American English: approach is one short paragraph "
    "on how to build the first version, drawn from the agreed summary; nextSteps holds four to "
    "seven concrete steps, in order, each one sentence. Answer only with the JSON object the "
    "schema describes.";

namespace {

using text::fill;

constexpr std::string_view CHAT_PATH = "/chat/completions";
// In bytes, and for the whole message with its fixed wording, not just for the server's part of
// it.
constexpr std::size_t QUOTE_LIMIT = 300;

constexpr std::string_view BAD_URL = "the model server address must be http:// or https://: {}";
constexpr std::string_view KEY_IN_CLEAR =
    "the model server must be reached over https when a key is sent, unless it runs on this "
    "machine: {}";
constexpr std::string_view NO_MODEL = "the model name is not set";
constexpr std::string_view UNREACHABLE = "the model server couldn't be reached: {}";
constexpr std::string_view ANSWERED = "the model server answered {}: {}";
constexpr std::string_view NOT_JSON = "the model server's answer is not JSON ({})";
constexpr std::string_view SAID_NOT_JSON = "an answer that is not JSON ({})";
constexpr std::string_view NO_CONTENT = "the model server's answer has no message content";
constexpr std::string_view CONTENT_NOT_JSON = "{} sent no JSON object the app could use ({}): {}";
constexpr std::string_view NAMED_SERVER = "the model server at {} (model {})";
// For a server that takes no JSON Schema: the shape goes in the system message instead.
constexpr std::string_view SHAPE_NOTE =
    "\n\nAnswer with one JSON object, and nothing else, that fits this JSON Schema:\n{}";
// An error answer that says the server can't do the response_format asked for.
constexpr std::array<std::string_view, 3> FORMAT_WORDS = {"response_format", "json_schema",
                                                          "json_object"};
constexpr std::string_view NO_FORMAT =
    "the model server refused every response_format, and a request without one";
// Inside this file only: the server said it can't do the response_format asked for.
constexpr int FORMAT_REJECTED = -1;

// Decides whether complete tries the next format. Both the status and a word must match: a 400
// about something else, such as an unknown model, is an ordinary failure and isn't retried. The
// body is lowercased first, so FORMAT_WORDS must stay in lower case.
bool rejects_format(int status, std::string_view body) {
  if (status != 400 && status != 422) return false;
  const auto said = text::lower(text::valid_utf8(body));
  return std::ranges::any_of(
      FORMAT_WORDS, [&](std::string_view word) { return said.find(word) != std::string::npos; });
}
constexpr std::string_view MISFIT = "the model's answer does not fit the agreed shape: {}";
constexpr std::string_view REFUSED = "the model declined: {}";

// Only a literal address or the one name that cannot be registered: a name such as
// 127.attacker.example resolves wherever its owner likes.
bool is_loopback(std::string_view host) {
  // The brackets are part of the match because make keeps them on an IPv6 host.
  if (host == "localhost" || host == "[::1]") return true;
  in_addr v4{};
  return ::inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1 &&
         (ntohl(v4.s_addr) >> 24) == 127;
}

std::string cut(std::string text) {
  // The cut may fall inside a multi-byte character, so the piece goes through valid_utf8 again. A
  // text of exactly 300 bytes is left whole; at 301 it is shortened and gets the dots.
  if (text.size() > QUOTE_LIMIT) text = text::valid_utf8(text.substr(0, QUOTE_LIMIT)) + "...";
  return text;
}

// A text of the model server's, fit for an answer: UTF-8 (the reader's error texts quote raw
// bytes), the key and secret-looking words hidden, then cut short (hidden first: a key cut in
// two is no longer found whole).
std::string quoted(std::string_view text, std::string_view key) {
  return cut(secret::redact(secret::hide_known(text::valid_utf8(text), key)));
}

// A model that echoes the key must not put it on the person's screen. The walk is bounded: the
// value passed the reader's depth limit.
void hide_in(nlohmann::ordered_json& value, std::string_view key) {
  // Strings are rewritten in place; arrays and objects are walked down to theirs. Numbers,
  // booleans and null pass through untouched.
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    text = secret::hide_known(text, key);
  } else if (value.is_structured()) {
    for (auto& member : value) hide_in(member, key);
  }
}

}  // namespace

// Takes the steps from the outside in: HTTP status, body as JSON, message, refusal, content, then
// the schema. The first that fails decides the outcome. `server` is only a name for the message
// about content that holds no JSON object.
engine::Outcome read_completion(int status, std::string_view body, const Json& schema,
                                std::string_view key, std::string_view server) {
  // Parsed before the status is looked at, because an error answer's body usually says what went
  // wrong.
  const auto answer = json_text::parse(body, json_text::DEPTH_LIMIT);
  if (status != 200) {
    std::string said;
    if (!answer) {
      said = fill(SAID_NOT_JSON, {answer.error()});
    } else if (answer->is_object() && answer->contains("error")) {
      const auto& error = (*answer)["error"];
      // `{"error":{"message":"no such model"}}` gives just the message; an error of another shape
      // is quoted as compact JSON. With no error member the text stays empty and only the status
      // is told.
      said = error.is_object() && error.contains("message") && error["message"].is_string()
                 ? error["message"].get<std::string>()
                 : json_text::compact(error);
    }
    return engine::failure(502, quoted(fill(ANSWERED, {std::to_string(status), said}), key));
  }
  // The reader's error text quotes what it last read.
  if (!answer) return engine::failure(502, quoted(fill(NOT_JSON, {answer.error()}), key));
  const Json* message = nullptr;
  // Each level is tested before it is indexed, since operator[] on a const value must not be given
  // a missing key. Only the first choice is read.
  if (answer->is_object() && answer->contains("choices") && (*answer)["choices"].is_array() &&
      !(*answer)["choices"].empty() && (*answer)["choices"][0].is_object() &&
      (*answer)["choices"][0].contains("message") && (*answer)["choices"][0]["message"].is_object())
    message = &(*answer)["choices"][0]["message"];
  // Looked at before the content, because a refusal normally comes with null content and would
  // otherwise be reported as an answer without any. An empty refusal string counts as none.
  if (message && message->contains("refusal") && (*message)["refusal"].is_string() &&
      !(*message)["refusal"].get<std::string>().empty()) {
    return std::unexpected(
        engine::Failure{engine::Failure::Word::refused, 422,
                        quoted(fill(REFUSED, {(*message)["refusal"].get<std::string>()}), key)});
  }
  if (!message || !message->contains("content") || !(*message)["content"].is_string())
    return engine::failure(502, std::string(NO_CONTENT));
  const auto& content = (*message)["content"].get_ref<const std::string&>();
  // Ordered, so the payload keeps its members in the order the model wrote them. Content that is
  // valid JSON but no object, such as `[1]`, skips the search below and is left for misfit to turn
  // down.
  auto payload = json_text::parse_ordered(content, json_text::DEPTH_LIMIT);
  // A server that ignored response_format may wrap the object in prose or a code fence.
  if (!payload) {
    if (auto found = json_in(content))
      payload = std::move(*found);
    else
      return engine::failure(
          502, quoted(fill(CONTENT_NOT_JSON, {server, payload.error(), content}), key));
  }
  // The converted copy serves the check alone; the ordered payload is what gets returned. The
  // complaint can quote the model's own values, so it goes through quoted as well.
  if (const auto wrong = misfit(Json(*payload), schema))
    return engine::failure(502, quoted(fill(MISFIT, {*wrong}), key));
  // Comes after the check, so the schema is held against what the model really sent and not
  // against text with replacements in it.
  hide_in(*payload, key);
  return std::move(*payload);
}

const Json& plan_schema() {
  // Built on the first call and shared from then on. The double braces matter: `{{"type",
  // "string"}}` makes an object, while a single pair would make the array `["type","string"]`.
  // Every member is required and extras are forbidden, as the API's strict mode demands.
  static const Json schema = {
      {"type", "object"},
      {"additionalProperties", false},
      {"required", {"approach", "nextSteps"}},
      {"properties",
       {{"approach", {{"type", "string"}}},
        {"nextSteps", {{"type", "array"}, {"items", {{"type", "string"}}}}}}}};
  return schema;
}

std::expected<std::unique_ptr<OpenAi>, std::string> OpenAi::make(Settings settings) {
  // A view into settings.url, as are scheme, rest, authority and host below. Origin and path must
  // be copied out of them before settings is moved at the end.
  std::string_view url = settings.url;
  while (url.ends_with('/')) url.remove_suffix(1);
  const auto scheme_end = url.find("://");
  const auto scheme = url.substr(0, scheme_end == std::string_view::npos ? 0 : scheme_end);
  // Text without `://` has an empty scheme and stops here, so the `scheme_end + 3` below never
  // works from npos. The comparison is case-sensitive.
  if (scheme != "http" && scheme != "https") return std::unexpected(fill(BAD_URL, {settings.url}));
  const auto rest = url.substr(scheme_end + 3);
  // For `host:8080/v1` this is 9: the authority is `host:8080` and the path becomes
  // `/v1/chat/completions`. Without a slash the authority is all of rest.
  const auto path_at = std::min(rest.find('/'), rest.size());
  const auto authority = rest.substr(0, path_at);
  // The host is cut at the first colon below, so with user info allowed, `localhost:x@other` would
  // pass for localhost.
  if (authority.empty() || authority.find_first_of("@?#") != std::string_view::npos)
    return std::unexpected(fill(BAD_URL, {settings.url}));
  // Only for the loopback test; the origin keeps the port. `[::1]:8080` gives `[::1]`, and a
  // bracket never closed gives an empty host (npos + 1 is 0), which isn't loopback.
  std::string_view host = authority;
  if (host.starts_with('['))
    host = host.substr(0, host.find(']') + 1);
  else
    host = host.substr(0, host.find(':'));
  if (scheme == "http" && !settings.key.empty() && !is_loopback(host))
    return std::unexpected(fill(KEY_IN_CLEAR, {settings.url}));
  if (settings.model.empty()) return std::unexpected(std::string(NO_MODEL));
  std::string origin = std::string(scheme) + "://" + std::string(authority);
  std::string path = std::string(rest.substr(path_at)) + std::string(CHAT_PATH);
  return std::unique_ptr<OpenAi>(
      new OpenAi(std::move(settings), std::move(origin), std::move(path)));
}

// What the request asks the answer to be: the JSON Schema, else any JSON object, else nothing
// (the schema then only in the system message). Each falls back to the next when the server
// says it can't do it.
enum class OpenAi::Format { json_schema, json_object, none };

// Starts from json_schema on every call, as the format a server accepted last time isn't kept. A
// server that takes only plain requests thus costs three requests per turn.
engine::Outcome OpenAi::complete(const engine::Request& request, std::string_view system,
                                 std::string_view name, const Json& schema) {
  for (const auto format : {Format::json_schema, Format::json_object, Format::none}) {
    auto outcome = complete(request, system, name, schema, format);
    // Only a format rejection moves on. An unreachable server, a refusal or a misfit goes straight
    // back to the caller.
    if (outcome || outcome.error().http != FORMAT_REJECTED) return outcome;
  }
  return engine::failure(502, std::string(NO_FORMAT));
}

engine::Outcome OpenAi::complete(const engine::Request& request, std::string_view system,
                                 std::string_view name, const Json& schema, Format format) {
  const std::string instructions = format == Format::json_schema
                                       ? std::string(system)
                                       : std::string(system) + fill(SHAPE_NOTE, {schema.dump()});
  // dump() below throws on a string that isn't valid UTF-8, so the prompt and the model name must
  // be valid by now.
  Json body = {{"model", settings_.model},
               {"messages",
                {{{"role", "system"}, {"content", instructions}},
                 {{"role", "user"}, {"content", request.prompt}}}}};
  if (format == Format::json_schema)
    body["response_format"] = {
        {"type", "json_schema"},
        {"json_schema", {{"name", name}, {"strict", true}, {"schema", schema}}}};
  else if (format == Format::json_object)
    body["response_format"] = {{"type", "json_object"}};

  // A new client for each attempt, so the timeouts start afresh when another format is tried.
  httplib::Client client(origin_);
  client.set_connection_timeout(std::chrono::seconds(10));
  client.set_read_timeout(settings_.timeout);
  client.set_write_timeout(settings_.timeout);
  client.enable_server_certificate_verification(true);
  if (!settings_.key.empty()) client.set_bearer_token_auth(settings_.key);
  const auto result = client.Post(path_, body.dump(), "application/json");
  if (!result) return engine::failure(502, fill(UNREACHABLE, {httplib::to_string(result.error())}));

  // With Format::none there is nothing weaker to fall back to, so even a 400 that names
  // response_format is read as an ordinary error answer.
  if (format != Format::none && rejects_format(result->status, result->body))
    return engine::failure(FORMAT_REJECTED, "");
  return read_completion(result->status, result->body, schema, settings_.key,
                         fill(NAMED_SERVER, {origin_, settings_.model}));
}

engine::Outcome OpenAi::turn(const engine::Request& request) {
  // Parentheses on purpose: with braces, nlohmann::json may wrap the document in a one-element
  // array.
  static const Json schema(interview::turn_schema());
  return complete(request, TURN_SYSTEM, "turn", schema);
}

engine::Outcome OpenAi::plan(const engine::Request& request) {
  return complete(request, PLAN_SYSTEM, "plan", plan_schema());
}

}  // namespace service::openai
