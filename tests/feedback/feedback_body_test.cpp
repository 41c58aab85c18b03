/*
 * Checks which notes the feedback body builder accepts and the exact JSON it makes from them.
 * Accepted notes are compared as serialized text or member by member, while refused ones must
 * carry the general message plus their own details. A last test ties each kind to its wire name in
 * both directions.
 */
#include <gtest/gtest.h>

#include "preview/feedback/feedback.hpp"

namespace {

using preview::feedback::body;
using preview::feedback::Kind;

const std::string MAC_ID = "0123456789abcdef0123456789abcdef";
// These four bytes become iVBORw== in base64: the first three give iVBO, and the one left over
// gives Rw and two padding signs.
const std::vector<std::uint8_t> PNG = {0x89, 'P', 'N', 'G'};

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(FeedbackBody, MembersInOrderWithAndWithoutPicture) {
  const auto with = body(MAC_ID, "preview", "0.1.0", Kind::broke, "  It broke.\n", PNG);
  ASSERT_TRUE(with);
  // Comparing the dumped string fixes the member order, which is alphabetical, as well as the
  // values.
  EXPECT_EQ(with->dump(), R"({"appVersion":"0.1.0","kind":"broke","macId":")" + MAC_ID +
                              R"(","picture":"iVBORw==","source":"preview","text":"It broke."})");
  const auto without = body(MAC_ID, "preview", "0.1.0", Kind::looks, "Odd colours", std::nullopt);
  ASSERT_TRUE(without);
  EXPECT_EQ(without->dump(), R"({"appVersion":"0.1.0","kind":"looks","macId":")" + MAC_ID +
                                 R"(","source":"preview","text":"Odd colours"})");
}

TEST(FeedbackBody, TextRules) {
  // The limit counts characters, not bytes: 4000 of these take 16000 bytes and still pass, while
  // 4001 are refused.
  const std::string emoji = "\U0001F600";  // four bytes each
  // When sent holds a value, details is left empty and isn't compared.
  struct Case {
    std::string text;
    bool picture;
    std::optional<std::string> sent;  // the text sent, or none when refused
    std::string details;
  } cases[] = {
      {repeat(emoji, 4000), false, repeat(emoji, 4000), ""},
      {"  " + repeat("a", 4000) + "\n\n", false, repeat("a", 4000), ""},
      {repeat("a", 4001), false, std::nullopt, "the note is longer than 4000 characters"},
      {repeat(emoji, 4001), true, std::nullopt, "the note is longer than 4000 characters"},
      {"   \n\t", false, std::nullopt, "a note needs some words or a picture"},
      {"", false, std::nullopt, "a note needs some words or a picture"},
      {"   \n\t", true, "", ""},
      {"\u3000trimmed\u00a0", false, "trimmed", ""},
  };
  for (const auto& c : cases) {
    // Cutting at 20 bytes keeps the trace short and leaves five whole emoji, so no character is
    // split.
    SCOPED_TRACE(c.text.substr(0, 20) + (c.picture ? " with a picture" : ""));
    const auto made = body(MAC_ID, "preview", "0.1.0", Kind::confused, c.text,
                           c.picture ? std::optional(PNG) : std::nullopt);
    if (c.sent) {
      ASSERT_TRUE(made) << made.error().details();
      EXPECT_EQ((*made)["text"], *c.sent);
      EXPECT_EQ(made->contains("picture"), c.picture);
    } else {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error().kind(), preview::ProblemKind::unexpected);
      EXPECT_EQ(made.error().message(), preview::GENERAL_MESSAGE);
      EXPECT_EQ(made.error().details(), c.details);
    }
  }
}

TEST(FeedbackKind, Names) {
  for (const auto& [name, kind] :
       {std::pair{"looks", Kind::looks}, {"confused", Kind::confused}, {"broke", Kind::broke}}) {
    EXPECT_EQ(preview::feedback::KINDS.from(name), kind);
    EXPECT_EQ(preview::feedback::KINDS.name(kind), name);
  }
  // Lookup is case-sensitive, and an unknown name gives no value.
  EXPECT_EQ(preview::feedback::KINDS.from("Broke"), std::nullopt);
}

}  // namespace
