// The call envelope without a window: what a message must hold, and the reply's exact bytes.
#include "preview/call/envelope.hpp"

#include <gtest/gtest.h>

namespace {

using preview::Outcome;
using preview::Problem;
using preview::ProblemKind;
using preview::Rejected;
namespace call = preview::call;

TEST(Envelope, AMessageNeedsANameAndAnArgumentsObject) {
  // The last row gives its length because a view made from a plain literal would end at the NUL:
  // 31 characters of valid message, the NUL and the 4 of "junk" make 36. Cut short, the row would
  // be a good message and the test would fail.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {"", call::NOT_AN_OBJECT},
      {"not json", call::NOT_AN_OBJECT},
      {"[]", call::NOT_AN_OBJECT},
      {R"({"args": {}})", call::NO_COMMAND_NAME},
      {R"({"cmd": ["set_name"], "args": {}})", call::NO_COMMAND_NAME},
      {R"({"cmd": "set_name"})", call::NO_ARGUMENTS},
      {R"({"cmd": "set_name", "args": null})", call::NO_ARGUMENTS},
      // The reader would skip a byte-order mark and stop at a NUL byte; neither is a message.
      {"\xEF\xBB\xBF{\"cmd\": \"set_name\", \"args\": {}}", call::NOT_AN_OBJECT},
      {std::string_view("{\"cmd\": \"set_name\", \"args\": {}}\0junk", 36), call::NOT_AN_OBJECT},
  };
  for (const auto& [text, why] : refused) {
    SCOPED_TRACE(text);
    auto read = call::read_message(text);
    // Stops the test if the text was accepted, since there is no error to compare in that case.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), why);
  }

  // The id member is neither asked for nor refused: a message may carry more than cmd and args.
  auto read = call::read_message(R"({"cmd": "set_name", "args": {"name": "Ada"}, "id": 3})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->cmd, "set_name");
  EXPECT_EQ(read->args, (nlohmann::json{{"name", "Ada"}}));
}

TEST(Envelope, RepliesAreCompactWithTheirMembersInOrder) {
  // The b before a shows that members go out in the order they were put in; a sorting json type
  // would turn them round.
  EXPECT_EQ(call::reply_text(Outcome(nlohmann::ordered_json{{"b", 1}, {"a", 2}})),
            R"({"ok":{"b":1,"a":2}})");
  EXPECT_EQ(call::reply_text(Outcome(Problem(ProblemKind::too_slow, "Slow.", ""))),
            R"({"problem":{"kind":"tooSlow","message":"Slow.","details":""}})");
  EXPECT_EQ(call::reply_text(Outcome(Rejected{"no such command"})),
            R"({"rejected":"no such command"})");
}

TEST(Envelope, BrokenTextFromTheNativeSideIsReplacedNotThrown) {
  // The literal is split because b is a hex digit: written together, "\xffb" would be read as one
  // escape. The byte FF becomes the three bytes EF BF BD, which are U+FFFD.
  EXPECT_EQ(call::reply_text(Outcome(nlohmann::ordered_json("a\xff"
                                                            "b"))),
            "{\"ok\":\"a\xEF\xBF\xBD"
            "b\"}");
  EXPECT_EQ(call::reply_text(Outcome(Rejected{"bad \xc3"})), "{\"rejected\":\"bad \xEF\xBF\xBD\"}");
}

}  // namespace
