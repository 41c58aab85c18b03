/*
 * Checks the Markdown documents, the prompt and the file names made from an interview. One sample
 * summary, plan and transcript feeds the golden tests, and the expected section text and footer
 * are shared, so a change of layout shows in both documents at once. The other tests change single
 * values to reach blank fields, control characters from the service, odd titles and titles too
 * long for a file name, and one saves twice into a real folder.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "build_config.hpp"
#include "preview/plan_doc/documents.hpp"
#include "preview/plan_doc/save.hpp"
#include "support/stand_in.hpp"
#include "text/text.hpp"

namespace {

using interview::Line;
using interview::Speaker;
using interview::Summary;
using preview::plan_doc::WrittenPlan;

// The fields carry the edge cases: spaces around the title, an audience of spaces only, a line
// break inside an answer, an empty platform. The two blank ones both come out as "Still to
// decide."
Summary sample_summary() {
  Summary summary;
  summary.title = "  Recipe \"box\"  ";
  summary.idea = "A shared recipe box";
  summary.audience = "   ";  // only spaces
  summary.why = "To stop losing cards\nand to share them";
  summary.feel = "Calm";
  summary.platform = "";
  summary.done = "Ten recipes saved";
  return summary;
}

// The blank second step keeps its place, so the list still counts 1, 2, 3 with nothing after the
// 2.
const WrittenPlan PLAN{"  Start small.  ", {"Sketch the screens", "   ", "Ship it"}};

const std::vector<Line> TRANSCRIPT = {
    {Speaker::Orrin, "Hi Sam. What do you want to build?"},
    {Speaker::Person, "  A recipe box  "},
    {Speaker::Orrin, "Who is it for?"},
    {Speaker::Person, "My family\nand friends"},
};

std::string footer() {
  return std::string(
             "\n---\n\nThe full Orrin, which builds it with you step by step, arrives December 15. "
             "Join the waitlist: ") +
         build::waitlist_url + "\n";
}

// Opens and ends with a line break: the first gives the blank line under whatever comes before,
// the last lets the footer's own leading break do the same. The line "2. " needs its trailing
// space.
const std::string SECTIONS = R"(
## The idea

A shared recipe box

## Who it's for

Still to decide.

## Why you want it

To stop losing cards
and to share them

## How it should feel

Calm

## Where it runs

Still to decide.

## What "done" looks like

Ten recipes saved

## Orrin's approach

Start small.

## Next steps

1. Sketch the screens
2. 
3. Ship it
)";

TEST(PlanMarkdown, Golden) {
  const std::string expected =
      "# Recipe \"box\"\n\nYour plan from Orrin Preview, 2026-03-07. Orrin is an AI.\n" + SECTIONS +
      footer();
  EXPECT_EQ(preview::plan_doc::plan_markdown(sample_summary(), PLAN, "2026-03-07"), expected);
  EXPECT_EQ(preview::plan_doc::plan_sections(sample_summary(), PLAN), SECTIONS);
}

TEST(PlanMarkdown, UntitledAndOneLineValuesKeepTheLineTable) {
  Summary summary;
  summary.title = " \t ";
  summary.idea = "x";
  const WrittenPlan plan{"Go.", {"One"}};
  const auto text = preview::plan_doc::plan_markdown(summary, plan, "1970-01-01");
  EXPECT_TRUE(text.starts_with("# Your app plan\n\nYour plan from Orrin Preview, 1970-01-01."));
  std::vector<std::string> lines;
  // Keeps empty lines, since they count in the table. The text must end in a line break: without
  // one, find gives npos and end + 1 wraps round to 0, which starts the loop again.
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 39u);
  EXPECT_EQ(lines[3 - 1], "Your plan from Orrin Preview, 1970-01-01. Orrin is an AI.");
  EXPECT_EQ(lines[5 - 1], "## The idea");
  EXPECT_EQ(lines[27 - 1], "Still to decide.");
  EXPECT_EQ(lines[29 - 1], "## Orrin's approach");
  EXPECT_EQ(lines[31 - 1], "Go.");
  EXPECT_EQ(lines[33 - 1], "## Next steps");
  EXPECT_EQ(lines[35 - 1], "1. One");
  EXPECT_EQ(lines[37 - 1], "---");
  EXPECT_TRUE(lines[39 - 1].ends_with(build::waitlist_url));
}

// The person's turns carry the given name, surrounding spaces go and inner line breaks stay. The
// plan's sections follow, with the footer only once at the end.
TEST(ConversationMarkdown, GoldenWithAName) {
  const std::string expected =
      "# Recipe \"box\": the conversation\n\n"
      "Your kickoff interview with Orrin Preview, 2026-03-07. Orrin is an AI.\n\n"
      "## The conversation\n"
      "\n**Orrin:** Hi Sam. What do you want to build?\n"
      "\n**Sam:** A recipe box\n"
      "\n**Orrin:** Who is it for?\n"
      "\n**Sam:** My family\nand friends\n"
      "\n# The plan\n" +
      SECTIONS + footer();
  EXPECT_EQ(preview::plan_doc::conversation_markdown(sample_summary(), TRANSCRIPT, "Sam", PLAN,
                                                     "2026-03-07"),
            expected);
}

// Hostile service text: a terminal escape, a bell, a C1 control sequence introducer and a
// carriage return never reach the file; line breaks and tabs stay.
TEST(Documents, ControlCharactersFromTheServiceAreDropped) {
  Summary summary = sample_summary();
  summary.title = "Recipe \x1b[31mbox\x1b[0m\x07";
  // Split in two because a hex escape takes every hex digit after it: joined up, the 2 of "2J"
  // would become part of the escape before it.
  summary.idea =
      "\xC2\x9B"
      "2J\r\nshared\tbox\x7f";
  summary.why = "\x1b\x1b";
  // The terminal title sequence runs from the escape to the bell, and dropping it leaves "Go.".
  // The length 8 is given because the string would otherwise end at the NUL after "One".
  const WrittenPlan plan{"Go\x1b]0;owned\x07.", {std::string("One\0step", 8), "\x08"}};
  const std::vector<Line> transcript = {{Speaker::Orrin, "Hi\x1b[2J there"},
                                        {Speaker::Person, "a\x1b[Ab"}};
  const auto plan_text = preview::plan_doc::plan_markdown(summary, plan, "2026-03-07");
  const auto conversation =
      preview::plan_doc::conversation_markdown(summary, transcript, "Sam\x1b", plan, "2026-03-07");
  for (const auto& document : {plan_text, conversation}) {
    for (std::size_t i = 0; i < document.size(); ++i) {
      const auto byte = static_cast<unsigned char>(document[i]);
      EXPECT_FALSE((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f) << i;
      // C1 controls, U+0080 to U+009F, are written in UTF-8 as C2 followed by 80 to 9F; C2 A0 and
      // up are ordinary characters.
      if (byte == 0xC2 && i + 1 < document.size()) {
        EXPECT_FALSE(static_cast<unsigned char>(document[i + 1]) < 0xA0) << i;
      }
    }
  }
  // Whole escape sequences go, not just their first byte.
  EXPECT_TRUE(plan_text.starts_with("# Recipe box\n")) << plan_text;
  EXPECT_NE(plan_text.find("\n## The idea\n\nshared\tbox\n"), std::string::npos);
  // A value made only of controls is as empty as any other.
  EXPECT_NE(plan_text.find("\n## Why you want it\n\nStill to decide.\n"), std::string::npos);
  EXPECT_NE(plan_text.find("\n1. Onestep\n2. \n"), std::string::npos);
  EXPECT_NE(plan_text.find("\nGo.\n"), std::string::npos);
  EXPECT_NE(conversation.find("\n**Orrin:** Hi there\n\n**Sam:** ab\n"), std::string::npos)
      << conversation;
  // The file name drops the same sequences as the heading does.
  EXPECT_EQ(preview::plan_doc::file_name(summary, "plan"), "Recipe box plan.md");
}

TEST(ConversationMarkdown, GoldenWithoutAName) {
  Summary untitled = sample_summary();
  untitled.title = "";
  const std::string expected =
      "# Your app plan: the conversation\n\n"
      "Your kickoff interview with Orrin Preview, 2026-03-07. Orrin is an AI.\n\n"
      "## The conversation\n"
      "\n**Orrin:** Hi Sam. What do you want to build?\n"
      "\n**You:** A recipe box\n"
      "\n**Orrin:** Who is it for?\n"
      "\n**You:** My family\nand friends\n"
      "\n# The plan\n" +
      SECTIONS + footer();
  EXPECT_EQ(preview::plan_doc::conversation_markdown(untitled, TRANSCRIPT, std::nullopt, PLAN,
                                                     "2026-03-07"),
            expected);
}

TEST(PlanPrompt, Golden) {
  // Unlike the documents, the prompt passes the values on untouched: the title keeps its spaces,
  // blank fields stay blank, and the person is called "Person" rather than by name.
  const std::string expected =
      "The interview is done and the person agreed this summary:\n"
      "{\n"
      "  \"title\": \"  Recipe \\\"box\\\"  \",\n"
      "  \"idea\": \"A shared recipe box\",\n"
      "  \"audience\": \"   \",\n"
      "  \"why\": \"To stop losing cards\\nand to share them\",\n"
      "  \"feel\": \"Calm\",\n"
      "  \"platform\": \"\",\n"
      "  \"done\": \"Ten recipes saved\"\n"
      "}\n\nConversation:\n"
      "\nOrrin: Hi Sam. What do you want to build?\n"
      "\nPerson:   A recipe box  \n"
      "\nOrrin: Who is it for?\n"
      "\nPerson: My family\nand friends\n"
      "\nWrite the plan's approach and next steps.";
  EXPECT_EQ(preview::plan_doc::plan_prompt(sample_summary(), TRANSCRIPT), expected);
}

TEST(PlanPrompt, EmptyTranscript) {
  const auto prompt = preview::plan_doc::plan_prompt(Summary{}, {});
  EXPECT_TRUE(prompt.ends_with("}\n\nConversation:\n\nWrite the plan's approach and next steps."));
}

TEST(FileName, Table) {
  // Accented and Japanese letters, the one-half sign, the hyphen and the plain apostrophe stay;
  // the other marks here, the curly apostrophe among them, and runs of spaces become one space,
  // and the ends are trimmed. So "../../etc/passwd" gives "etc passwd", with no separator left,
  // and a title with nothing to keep gives "My app".
  struct Case {
    const char* title;
    const char* plan;
    const char* conversation;
  } cases[] = {
      {"Recipe box: family edition!", "Recipe box family edition plan.md",
       "Recipe box family edition conversation.md"},
      {"", "My app plan.md", "My app conversation.md"},
      {"?!: ...", "My app plan.md", "My app conversation.md"},
      {"Kid's to-do list", "Kid's to-do list plan.md", "Kid's to-do list conversation.md"},
      {"  many   spaces\there ", "many spaces here plan.md", "many spaces here conversation.md"},
      {"../../etc/passwd", "etc passwd plan.md", "etc passwd conversation.md"},
      {"Caf\u00e9 \u00e0 Z\u00fcrich \u65e5\u8a18",
       "Caf\u00e9 \u00e0 Z\u00fcrich \u65e5\u8a18 plan.md",
       "Caf\u00e9 \u00e0 Z\u00fcrich \u65e5\u8a18 conversation.md"},
      {"Top 10 \u00bd", "Top 10 \u00bd plan.md", "Top 10 \u00bd conversation.md"},
      {"Kid\u2019s app", "Kid s app plan.md", "Kid s app conversation.md"},
      {"a\u00a0b\u3000c", "a b c plan.md", "a b c conversation.md"},
  };
  for (const auto& c : cases) {
    Summary summary;
    summary.title = c.title;
    EXPECT_EQ(preview::plan_doc::file_name(summary, "plan"), c.plan) << c.title;
    EXPECT_EQ(preview::plan_doc::file_name(summary, "conversation"), c.conversation) << c.title;
  }
}

// The room is used to the last byte: the longest name a save can make is exactly 255 bytes, the
// most a file name may have.
TEST(FileName, TheLongestNumberedNameIsExactlyTheFileSystemsLimit) {
  Summary summary;
  // 218 bytes of title and 16 of " conversation.md" make 234; the 20 digits of UINT64_MAX and one
  // more byte bring the numbered name to 255.
  summary.title = std::string(300, 'a');
  const auto conversation = preview::plan_doc::file_name(summary, "conversation");
  EXPECT_EQ(preview::plan_doc::numbered_name(conversation, UINT64_MAX).size(), 255u);
  EXPECT_EQ(conversation, std::string(218, 'a') + " conversation.md");
}

// A service-made title of any length still gives names that every folder accepts.
TEST(FileName, LongTitlesAreCutAtACharacterSoEveryNumberedNameFits) {
  const std::string ascii(300, 'a');
  // Neither character size divides the 218 bytes of room: at three bytes each, 72 characters take
  // 216 and a 73rd does not fit; at four bytes, 54 take 216 as well.
  std::string cjk, astral, spaced(215, 'a');
  for (int i = 0; i < 100; ++i) cjk += "\u65e5";
  for (int i = 0; i < 80; ++i) astral += "\U0001D49C";  // a letter of four bytes
  spaced += " bcdefghijk";
  for (const auto& title : {ascii, cjk, astral, spaced, cjk + ascii}) {
    SCOPED_TRACE(title);
    Summary summary;
    summary.title = title;
    const auto plan = preview::plan_doc::file_name(summary, "plan");
    const auto conversation = preview::plan_doc::file_name(summary, "conversation");
    for (const auto& name : {plan, conversation}) {
      for (std::uint64_t n :
           {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{99999}, UINT64_MAX}) {
        const auto numbered = preview::plan_doc::numbered_name(name, n);
        EXPECT_LE(numbered.size(), 255u) << numbered;
        // A cut in the middle of a character would leave bytes that are not UTF-8, which this
        // comparison is there to catch.
        EXPECT_EQ(text::valid_utf8(numbered), numbered);
      }
    }
    ASSERT_TRUE(plan.ends_with(" plan.md"));
    const auto words = plan.substr(0, plan.size() - std::string_view(" plan.md").size());
    // Both names are cut for the longer ending, so a plan and its conversation carry the same
    // words although " plan.md" would leave room for eight bytes more.
    EXPECT_EQ(conversation, words + " conversation.md");
    EXPECT_TRUE(title.starts_with(words));
    EXPECT_FALSE(words.ends_with(' '));
    EXPECT_GT(words.size(), 200u);
  }

  // Saved twice into a real folder: the second name, numbered, fits as well.
  test_support::TempDir folder;
  Summary summary;
  summary.title = cjk;
  const auto name = preview::plan_doc::file_name(summary, "conversation");
  // The first save takes the name as it is; the second finds it in use and must pick number 2
  // rather than write over it.
  ASSERT_TRUE(preview::plan_doc::save_new_file(folder.path(), name, "one"));
  const auto second = preview::plan_doc::save_new_file(folder.path(), name, "two");
  ASSERT_TRUE(second) << second.error().details();
  EXPECT_EQ(second->filename().string(), preview::plan_doc::numbered_name(name, 2));
}

}  // namespace
