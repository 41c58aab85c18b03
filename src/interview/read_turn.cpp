/*
 * Turns one JSON answer into a Turn, or into an unexpected problem that quotes the whole answer as
 * compact JSON when the shape is wrong or the reply is blank.
 */
#include "interview/interview.hpp"
#include "json_text/json_text.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"

namespace interview {

namespace {
constexpr std::string_view NOT_AGREED_SHAPE = "the answer was not in the agreed shape: {}: {}";
constexpr std::string_view EMPTY_REPLY = "the answer had an empty reply: {}";
}  // namespace

Result<Turn> read_turn(Stage current, const nlohmann::json& value) {
  auto turn = turn_from_json(value);
  if (!turn)
    return preview::fail(Problem::unexpected(
        text::fill(NOT_AGREED_SHAPE, {turn.error(), json_text::compact(value)})));
  if (text::blank(turn->reply))
    return preview::fail(Problem::unexpected(text::fill(EMPTY_REPLY, {json_text::compact(value)})));
  // Replaces the stage the answer claims, so callers see only the settled one.
  turn->stage = settle_stage(current, *turn);
  return std::move(*turn);
}

}  // namespace interview
