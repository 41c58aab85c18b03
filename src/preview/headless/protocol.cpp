#include "preview/headless/protocol.hpp"

#include <utility>
#include <variant>

#include "json_text/json_text.hpp"

namespace preview::headless {

namespace {

struct Member {
  const nlohmann::json& id;
  nlohmann::ordered_json operator()(const nlohmann::ordered_json& result) const {
    return {{"id", id}, {"ok", result}};
  }
  nlohmann::ordered_json operator()(const Problem& problem) const {
    return {{"id", id}, {"problem", problem.to_json()}};
  }
  nlohmann::ordered_json operator()(const Rejected& rejected) const {
    return {{"id", id}, {"rejected", rejected.text}};
  }
};

}  // namespace

std::expected<Request, Unreadable> read_request(std::string_view line) {
  auto value = nlohmann::json::parse(line, nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    return std::unexpected(Unreadable{nullptr, std::string(NOT_JSON)});
  }
  auto id = value.find("id");
  if (id == value.end() || !id->is_number()) {
    return std::unexpected(Unreadable{nullptr, std::string(BAD_ID)});
  }
  auto cmd = value.find("cmd");
  if (cmd == value.end() || !cmd->is_string()) {
    return std::unexpected(Unreadable{*id, std::string(BAD_CMD)});
  }
  nlohmann::json args = nlohmann::json::object();
  if (auto given = value.find("args"); given != value.end()) {
    if (!given->is_object()) return std::unexpected(Unreadable{*id, std::string(BAD_ARGS)});
    args = std::move(*given);
  }
  return Request{std::move(*id), cmd->get<std::string>(), std::move(args)};
}

std::string answer_line(const nlohmann::json& id, const Outcome& outcome) {
  // Texts from the native side may hold broken UTF-8; it is replaced rather than thrown over.
  return json_text::compact(std::visit(Member{id}, outcome));
}

}  // namespace preview::headless
