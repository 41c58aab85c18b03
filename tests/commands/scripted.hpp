// The scripted service the command tests talk to: canned turn answers and the prompts received.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "interview/interview.hpp"
#include "support/http_server.hpp"

namespace scripted {

// Wraps the turn in the envelope of a successful answer. The ordered JSON type keeps keys in
// insertion order, so status comes before turn in the body.
inline test_support::CannedReply answer(const interview::Turn& turn) {
  nlohmann::ordered_json body = {{"status", "ok"}, {"turn", interview::to_json(turn)}};
  return {.body = body.dump()};
}

// A well-formed answer that declines the request. take_turn reports it as a tool_said problem with
// this message as its details.
inline test_support::CannedReply refused(std::string message = "not that one") {
  return {.body = nlohmann::json{{"status", "refused"}, {"message", message}}.dump()};
}

// The prompt is the content of the first message. The at() calls throw when the body has another
// shape, so a changed request fails the test loudly.
inline std::string prompt_of(const test_support::RecordedRequest& request) {
  return nlohmann::json::parse(request.body).at("messages").at(0).at("content");
}

// Keeps the order in which the service recorded the requests, so prompts can be compared by
// position.
inline std::vector<std::string> prompts(const test_support::TestServer& service) {
  std::vector<std::string> out;
  for (const auto& request : service.requests()) out.push_back(prompt_of(request));
  return out;
}

// The idea and the audience noted, the rest still open.
inline interview::Summary partial_summary() {
  // The fields not set here stay empty, which keeps this summary short of a ready one.
  interview::Summary summary;
  summary.title = "Tide log";
  summary.idea = "a tide log";
  summary.audience = "sailors";
  return summary;
}

// The summary is the partial one whatever the stage, so a test that wants a ready draft has to
// replace it with full_summary() itself.
inline interview::Turn turn(std::string reply, std::string asks = "",
                            std::vector<std::string> suggestions = {},
                            interview::Stage stage = interview::Stage::interviewing) {
  return {.reply = std::move(reply),
          .summary = partial_summary(),
          .suggestions = std::move(suggestions),
          .stage = stage,
          .asks = std::move(asks)};
}

// Fills in what partial_summary() leaves open. The title matters beyond the turns, since the saved
// document is named after it: "Tide log conversation.md".
inline interview::Summary full_summary() {
  return {.title = "Tide log",
          .idea = "a tide log",
          .audience = "sailors",
          .why = "paper logs get wet",
          .feel = "calm",
          .platform = "phones",
          .done = "a week of logs kept"};
}

}  // namespace scripted
