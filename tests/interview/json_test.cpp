/*
 * Pins the JSON form of summaries and turns: the exact text written, what the readers accept, the
 * wording of their errors and the schema document. The error tests start from one good document
 * and change a single member each time, so a failure has one cause. SUMMARY_JSON ties the tests
 * together: it is the expected output for a summary, the input for the readers and a piece of each
 * larger turn text.
 */
#include <gtest/gtest.h>

#include "interview/fixtures.hpp"
#include "interview/interview.hpp"

namespace interview {
namespace {

using namespace fixtures;
using nlohmann::json;

// Must match full_summary() with the title set to "Tides", member for member and in this order.
// There is no white space because dump() without an indent writes none.
constexpr const char* SUMMARY_JSON =
    R"({"title":"Tides","idea":"a tide log","audience":"sailors","why":"paper logs get wet",)"
    R"("feel":"calm","platform":"phones","done":"a week of logs kept"})";

TEST(SummaryJson, WritesTheSevenFieldsInOrder) {
  auto summary = full_summary();
  summary.title = "Tides";
  // Comparing text makes member order count. A plain json object sorts its keys and would put
  // audience first, so to_json has to keep the order itself.
  EXPECT_EQ(to_json(summary).dump(), SUMMARY_JSON);
}

TEST(TurnJson, WritesItsFieldsInOrderAndReadsBack) {
  auto summary = full_summary();
  summary.title = "Tides";
  const auto turn = turn_with(summary, {"charts", "sync"}, "why", Stage::review);
  EXPECT_EQ(to_json(turn).dump(),
            std::string(R"({"reply":"Noted.","summary":)") + SUMMARY_JSON +
                R"(,"suggestions":["charts","sync"],"stage":"review","asks":"why"})");
  // Parsing into plain json sorts the keys, so this also shows that reading does not depend on the
  // written order.
  const auto read = turn_from_json(json::parse(to_json(turn).dump()));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, turn);
}

TEST(SummaryJson, ReadsWithWhyOptionalAndExtraKeysIgnored) {
  // The keys are shuffled, why is left out and reads as an empty string, and the unknown mood is
  // dropped without an error.
  const auto read = summary_from_json(json::parse(
      R"({"done":"d","platform":"p","feel":"f","audience":"a","idea":"i","title":"t","mood":1})"));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, (Summary{.title = "t",
                            .idea = "i",
                            .audience = "a",
                            .why = "",
                            .feel = "f",
                            .platform = "p",
                            .done = "d"}));
}

TEST(SummaryJson, ReadErrorsNameTheMember) {
  struct Case {
    const char* key;
    json value;  // discarded: the member is removed
    std::string error;
  };
  // A discarded value marks removal because null can't: null is itself one of the wrong values
  // tried below.
  const json missing(json::value_t::discarded);
  const std::vector<Case> cases = {
      {"idea", missing, R"(missing member "idea")"},
      {"title", missing, R"(missing member "title")"},
      {"title", nullptr, R"(member "title" must be a string, not null)"},
      {"why", nullptr, R"(member "why" must be a string, not null)"},
      {"feel", 3, R"(member "feel" must be a string, not number)"},
      {"done", json::array({"x"}), R"(member "done" must be a string, not array)"},
  };
  for (const auto& c : cases) {
    // Parsed afresh for each case so that one case's change can't reach the next.
    auto value = json::parse(SUMMARY_JSON);
    if (c.value.is_discarded()) {
      value.erase(c.key);
    } else {
      value[c.key] = c.value;
    }
    const auto read = summary_from_json(value);
    ASSERT_FALSE(read.has_value()) << c.key;
    EXPECT_EQ(read.error(), c.error) << c.key;
  }
  // A default json is null. When the root itself has the wrong type there is no member to name, so
  // the error speaks of the summary.
  EXPECT_EQ(summary_from_json(json()).error(), "the summary must be an object, not null");
  EXPECT_EQ(summary_from_json(json::array()).error(), "the summary must be an object, not array");
}

TEST(TurnJson, ReadErrorsNameTheMember) {
  const auto good = json::parse(std::string(R"({"reply":"Hi","summary":)") + SUMMARY_JSON +
                                R"(,"suggestions":[],"stage":"interviewing","asks":"idea"})");
  struct Case {
    // A JSON pointer reaches nested members too. The error spells the same place with dots and
    // zero-based indexes: /summary/audience becomes summary.audience, and the 2 in ["a", 2] is
    // suggestions[1].
    const char* pointer;
    json value;  // discarded: the member is removed
    std::string error;
  };
  const std::vector<Case> cases = {
      {"/reply", json(json::value_t::discarded), R"(missing member "reply")"},
      {"/reply", 7, R"(member "reply" must be a string, not number)"},
      {"/summary", json(json::value_t::discarded), R"(missing member "summary")"},
      {"/summary", "x", R"(member "summary" must be an object, not string)"},
      {"/summary/audience", json(json::value_t::discarded), R"(missing member "summary.audience")"},
      {"/summary/why", false, R"(member "summary.why" must be a string, not boolean)"},
      {"/suggestions", json(json::value_t::discarded), R"(missing member "suggestions")"},
      {"/suggestions", nullptr, R"(member "suggestions" must be an array, not null)"},
      {"/suggestions", json::array({"a", 2}),
       R"(member "suggestions[1]" must be a string, not number)"},
      {"/stage", json(json::value_t::discarded), R"(missing member "stage")"},
      {"/stage", "Review",
       R"(member "stage" must be "interviewing", "review" or "complete", not "Review")"},
      {"/stage", 1, R"(member "stage" must be a string, not number)"},
      {"/asks", nullptr, R"(member "asks" must be a string, not null)"},
  };
  for (const auto& c : cases) {
    auto value = good;
    const json::json_pointer at(c.pointer);
    if (c.value.is_discarded()) {
      // Erasing needs the parent object and the last key: /summary/audience gives /summary and
      // audience, while /reply gives the empty pointer, which is the root, and reply.
      value[at.parent_pointer()].erase(at.back());
    } else {
      value[at] = c.value;
    }
    const auto read = turn_from_json(value);
    ASSERT_FALSE(read.has_value()) << c.pointer;
    EXPECT_EQ(read.error(), c.error) << c.pointer;
  }
  EXPECT_EQ(turn_from_json(json()).error(), "the turn must be an object, not null");
}

// Every member a turn must have, each named when it is missing; why and asks may be left out.
TEST(TurnJson, EachRequiredMemberMissingIsNamed) {
  const auto good = json::parse(std::string(R"({"reply":"Hi","summary":)") + SUMMARY_JSON +
                                R"(,"suggestions":[],"stage":"interviewing","asks":"idea"})");
  const std::vector<std::pair<std::string, std::string>> required = {
      {"/reply", "reply"},
      {"/summary", "summary"},
      {"/summary/title", "summary.title"},
      {"/summary/idea", "summary.idea"},
      {"/summary/audience", "summary.audience"},
      {"/summary/feel", "summary.feel"},
      {"/summary/platform", "summary.platform"},
      {"/summary/done", "summary.done"},
      {"/suggestions", "suggestions"},
      {"/stage", "stage"},
  };
  for (const auto& [pointer, name] : required) {
    auto value = good;
    const json::json_pointer at(pointer);
    value[at.parent_pointer()].erase(at.back());
    const auto read = turn_from_json(value);
    ASSERT_FALSE(read.has_value()) << pointer;
    // Nested names carry the summary prefix here, unlike the errors of summary_from_json, which
    // give the bare key.
    EXPECT_EQ(read.error(), "missing member \"" + name + "\"") << pointer;
  }
  for (const std::string pointer : {"/summary/why", "/asks"}) {
    auto value = good;
    const json::json_pointer at(pointer);
    value[at.parent_pointer()].erase(at.back());
    EXPECT_TRUE(turn_from_json(value).has_value()) << pointer;
  }
}

TEST(TurnSchema, IsTheAgreedDocument) {
  // Builds a properties object with one string entry per name. The ordered type keeps the names as
  // given, which the text comparison at the end relies on.
  const auto strings = [](std::initializer_list<const char*> names) {
    nlohmann::ordered_json properties = nlohmann::ordered_json::object();
    for (const auto* name : names) properties[name] = {{"type", "string"}};
    return properties;
  };
  // A braced list of pairs that start with a string becomes an object, while the plain list of
  // names under required becomes an array. The schema requires why, although the reader accepts a
  // summary without it.
  nlohmann::ordered_json summary = {
      {"type", "object"},
      {"additionalProperties", false},
      {"required", {"title", "idea", "audience", "why", "feel", "platform", "done"}},
      {"properties", strings({"title", "idea", "audience", "why", "feel", "platform", "done"})}};
  nlohmann::ordered_json properties = strings({"reply"});
  properties["summary"] = summary;
  properties["suggestions"] = {{"type", "array"}, {"items", {{"type", "string"}}}};
  properties["stage"] = {{"type", "string"}, {"enum", {"interviewing", "review", "complete"}}};
  // The empty string is an allowed value, for a turn that asks about no topic. The title is not a
  // topic, so it is missing here.
  properties["asks"] = {{"type", "string"},
                        {"enum", {"", "idea", "audience", "why", "feel", "platform", "done"}}};
  const nlohmann::ordered_json expected = {
      {"type", "object"},
      {"additionalProperties", false},
      {"required", {"reply", "summary", "suggestions", "stage", "asks"}},
      {"properties", properties}};
  // Compared as text so that member order counts too.
  EXPECT_EQ(turn_schema().dump(), expected.dump());
}

}  // namespace
}  // namespace interview
