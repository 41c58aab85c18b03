#include "preview/headless/protocol.hpp"

#include <utility>
#include <variant>

namespace preview::headless {

namespace {

// Texts from the native side may hold broken UTF-8; it is replaced rather than thrown over.
constexpr auto REPLACE = nlohmann::json::error_handler_t::replace;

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
  // The reader takes a NUL byte for the end of its input and would drop whatever follows it.
  if (line.find('\0') != std::string_view::npos) {
    return std::unexpected(Unreadable{nullptr, std::string(NOT_JSON)});
  }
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
  return std::visit(Member{id}, outcome).dump(-1, ' ', false, REPLACE);
}

}  // namespace preview::headless
