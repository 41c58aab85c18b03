/*
 * Checks JSON reading and writing at the byte level. Parsing gives back either a value or an error
 * text, and is tried with stray bytes around the value and with nesting at and past a limit.
 * Writing is compared whole, compact and indented, for ordered and sorted objects.
 */
#include <gtest/gtest.h>

#include "json_text/json_text.hpp"

namespace {

using namespace std::string_view_literals;

TEST(JsonTextParse, OnlyWhiteSpaceMaySurroundTheOneValue) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> refused;  // the error text, when it is ours
    bool read;
  } cases[] = {
      {" \t\r\n{\"a\":1}\n ", std::nullopt, true},
      {"[1,2]", std::nullopt, true},
      {"\xEF\xBB\xBF{\"a\":1}", "a byte-order mark before the value", false},
      {"\xEF\xBB\xBF", "a byte-order mark before the value", false},
      {" \xEF\xBB\xBF{\"a\":1}", std::nullopt, false},
      {"{\"a\":1}\xEF\xBB\xBF", std::nullopt, false},
      {"{\"a\":1}\0{\"b\":2}"sv, "a NUL byte inside the text", false},
      {"\0"sv, "a NUL byte inside the text", false},
      {"{\"a\":1} {}", std::nullopt, false},
      {"", std::nullopt, false},
      {"\xC2\xA0{}", std::nullopt, false},  // a no-break space is not JSON white space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = json_text::parse(c.text);
    EXPECT_EQ(parsed.has_value(), c.read);
    // A refused row with no text, such as the empty input, only has to fail; its wording is not
    // compared.
    if (c.refused) {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), *c.refused);
    }
  }
}

TEST(JsonTextParse, DepthLimitCountsContainers) {
  const auto nested = [](int levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  // The limit is inclusive: three brackets deep passes at 3 and a fourth is refused.
  EXPECT_TRUE(json_text::parse(nested(3), 3));
  const auto deep = json_text::parse(nested(4), 3);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "nesting deeper than 3 levels");
  EXPECT_TRUE(json_text::parse(nested(500)));
}

TEST(JsonTextWrite, CompactAndPrettyBytes) {
  nlohmann::ordered_json value;
  // The two bytes of the accented letter stay as they are, the control character is escaped, and
  // the stray byte FF becomes U+FFFD (EF BF BD) instead of making the write fail.
  value["z"] = "caf\xC3\xA9 \"q\" \x01";
  value["a"] = {1, "bad \xFF"};
  EXPECT_EQ(json_text::compact(value),
            "{\"z\":\"caf\xC3\xA9 \\\"q\\\" \\u0001\",\"a\":[1,\"bad \xEF\xBF\xBD\"]}");
  EXPECT_EQ(json_text::pretty(value),
            "{\n  \"z\": \"caf\xC3\xA9 \\\"q\\\" \\u0001\",\n  \"a\": [\n    1,\n    \"bad "
            "\xEF\xBF\xBD\"\n  ]\n}");
  // Unordered values keep the members in byte order.
  const nlohmann::json sorted = {{"b", 1}, {"a", 2}};
  EXPECT_EQ(json_text::compact(sorted), "{\"a\":2,\"b\":1}");
  EXPECT_EQ(json_text::pretty(sorted), "{\n  \"a\": 2,\n  \"b\": 1\n}");
}

}  // namespace
