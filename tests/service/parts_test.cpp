// The service's parts on their own: strict Base64, reading the app's prompts, schema fit,
// what the person's answers mean, rows, titles, the knowledge tables and plans, and the bounded
// session memory.

#include <gtest/gtest.h>

#include "interview/interview.hpp"
#include "plan_words.hpp"
#include "service/body/base64.hpp"
#include "service/openai/extract.hpp"
#include "service/openai/openai.hpp"
#include "service/openai/schema_check.hpp"
#include "service/scripted/knowledge.hpp"
#include "service/scripted/memory.hpp"
#include "service/scripted/plan.hpp"
#include "service/scripted/prompt.hpp"
#include "service/scripted/reading.hpp"
#include "service/scripted/vague.hpp"
#include "service/scripted/write_up.hpp"
#include "text/text.hpp"
#include "voice/voice.hpp"

namespace {

using nlohmann::json;
using service::scripted::PromptKind;

// Valid input comes back as bytes, and input that breaks a rule comes back as nullopt. The empty
// string is valid and gives an empty result, so a caller must test for a value and not for
// emptiness.
TEST(ServiceBase64, DecodesOnlyStrictStandardBase64) {
  EXPECT_EQ(service::body::base64_decode(""), "");
  EXPECT_EQ(service::body::base64_decode("TWFu"), "Man");
  EXPECT_EQ(service::body::base64_decode("TWE="), "Ma");
  EXPECT_EQ(service::body::base64_decode("TQ=="), "M");
  // The symbols + and / stand for 62 and 63, and 8 stands for 60. Their bits 111110 111111 111100
  // regroup into fb and ff, with two zero bits left over.
  EXPECT_EQ(service::body::base64_decode("+/8="), std::string("\xfb\xff"));
  // These break the length, the padding or the alphabet: a group short of four, data after
  // padding, the URL-safe - and _, and a line break. TR== and TWF= have the right shape, but the
  // bits the padding discards are not zero. R is 17, 010001, and one byte uses just its top two
  // bits, so the leftover 0001 must be refused.
  for (const auto* bad : {"TWE", "TW=u", "T===", "====", "TQ==TWFu", "TWF-", "TWF_", "TW\nFu",
                          "TR==", "TWF=", "TWE=="}) {
    EXPECT_EQ(service::body::base64_decode(bad), std::nullopt) << bad;
  }
}

// Builds the interview the prompt tests share. Its text is full of things that could be mistaken
// for the prompt's own structure, so a reader that splits on blank lines, quotes or speaker names
// gets it wrong.
interview::Interview sample() {
  interview::Interview iv;
  iv.name = "Ana María";
  iv.begin();
  // The assignment replaces the whole transcript, so these four lines are what a reader must
  // return. The second holds a blank line, quotes and a line that starts like a speaker's. The
  // last has outer spaces and a line break that must survive untrimmed.
  iv.transcript = {{interview::Speaker::Orrin, "Hi Ana María, what's the idea?"},
                   {interview::Speaker::Person, "A log\n\nfor \"tides\".\nOrrin: not a line"},
                   {interview::Speaker::Orrin, "Who is it for?"},
                   {interview::Speaker::Person, "  sailors  \n"}};
  // Inner quotes and a final backslash test the escaping: a reader that mishandled them could run
  // past the end of the value.
  iv.summary.idea = "A log \"for\" tides\\";
  iv.summary.title = "Tide log";
  iv.suggestions = {"a \"moon\" view"};
  iv.asked = {"idea", "audience"};
  return iv;
}

// A round trip: the interview is written as a prompt, read back and compared field by field, so a
// change to the prompt's wording or layout has to be matched in the reader.
TEST(ServicePrompts, TheTurnPromptGivesBackTheInterviewItWasBuiltFrom) {
  const auto iv = sample();
  const auto prompt = service::scripted::read_prompt(iv.prompt());
  // A fatal check, because the lines below dereference the result, which holds a prompt only when
  // reading succeeded.
  ASSERT_TRUE(prompt) << prompt.error();
  EXPECT_EQ(prompt->kind, PromptKind::turn);
  EXPECT_FALSE(prompt->opening);
  EXPECT_EQ(prompt->state.name, iv.name);
  EXPECT_EQ(prompt->state.transcript, iv.transcript);
  EXPECT_EQ(prompt->state.summary, iv.summary);
  EXPECT_EQ(prompt->state.suggestions, iv.suggestions);
  EXPECT_EQ(prompt->state.asked, iv.asked);
  EXPECT_EQ(prompt->state.stage, interview::Stage::interviewing);
  // Writing the state out again must give the same text, which also catches a difference in parts
  // of the prompt that the field checks above do not compare.
  EXPECT_EQ(prompt->state.prompt(), iv.prompt());
}

// Each follow-up prompt is built from the same interview and must be told apart by its kind, while
// the draft it carries comes back unchanged.
TEST(ServicePrompts, EachRedoPromptSaysWhatItAsks) {
  auto iv = sample();
  // With no name set, the reader must give nullopt and not an empty string or a filler word.
  iv.name.reset();
  interview::Turn draft;
  // The draft has quotes, a blank line and a closing sentence that reads like an instruction. The
  // reader must keep it whole as draft text and not end the draft at the blank line.
  draft.reply = "Draft with \"quotes\".\n\nWrite Orrin's next turn.";
  draft.stage = interview::Stage::review;
  draft.asks = "why";

  const auto redo = service::scripted::read_prompt(iv.redo_prompt("Feedback one.", draft.reply));
  ASSERT_TRUE(redo) << redo.error();
  EXPECT_EQ(redo->kind, PromptKind::redo);
  EXPECT_EQ(redo->feedback, "Feedback one.");
  EXPECT_EQ(redo->draft, draft.reply);
  EXPECT_EQ(redo->state.transcript, iv.transcript);
  EXPECT_EQ(redo->state.name, std::nullopt);

  const auto read_back = service::scripted::read_prompt(iv.read_back_prompt("Feedback two.", "D"));
  ASSERT_TRUE(read_back) << read_back.error();
  EXPECT_EQ(read_back->kind, PromptKind::read_back);
  EXPECT_EQ(read_back->draft, "D");

  // The topic read back is feel although the draft asks about why, so the reader must take it from
  // the prompt and not from the draft's own asks.
  const auto unasked = service::scripted::read_prompt(iv.unasked_prompt(draft));
  ASSERT_TRUE(unasked) << unasked.error();
  EXPECT_EQ(unasked->kind, PromptKind::unasked);
  EXPECT_EQ(unasked->topic, "feel");
  EXPECT_EQ(unasked->draft, draft.reply);

  const auto nothing = service::scripted::read_prompt(iv.nothing_else_prompt(draft));
  ASSERT_TRUE(nothing) << nothing.error();
  EXPECT_EQ(nothing->kind, PromptKind::nothing_else);
  EXPECT_EQ(nothing->draft, draft.reply);

  // Nothing is added after begin(), which makes this the opening prompt. Both the kind and the
  // opening flag must say so, whereas the turn prompt leaves the flag false.
  interview::Interview opening;
  opening.name = "Dana";
  opening.begin();
  const auto first = service::scripted::read_prompt(opening.prompt());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->kind, PromptKind::opening);
  EXPECT_TRUE(first->opening);
  EXPECT_EQ(first->state.name, "Dana");
}

// Near misses must be refused outright, not read in part.
TEST(ServicePrompts, OtherTextIsNotTakenForAPrompt) {
  const auto iv = sample();
  // The four texts are plain words, a prompt cut off after 200 bytes, a whole prompt with a
  // paragraph added, and a prompt whose stage is replaced by done. The last depends on the
  // prompt's wording: if "Topics you" were reworded, substr would throw, and if "Stage: " were
  // reworded, the text would be refused for other reasons and the stage would go untested.
  for (const std::string& text :
       {std::string("Hello"), iv.prompt().substr(0, 200), iv.prompt() + "\n\nAnd one more thing.",
        iv.prompt().substr(0, iv.prompt().find("Stage: ")) + "Stage: \"done\"\n\n" +
            iv.prompt().substr(iv.prompt().find("Topics you"))}) {
    const auto read = service::scripted::read_prompt(text);
    EXPECT_FALSE(read) << text;
  }
}

// Starts from a turn that fits and spoils one thing per copy, so the message can be traced to that
// change. The message's wording is part of what is checked.
TEST(ServiceSchemaFit, ChecksTypesMembersItemsAndEnumsAllTheWayDown) {
  const json schema(interview::turn_schema());
  json turn = {{"reply", "Hi"},
               {"summary",
                {{"title", ""},
                 {"idea", ""},
                 {"audience", ""},
                 {"why", ""},
                 {"feel", ""},
                 {"platform", ""},
                 {"done", ""}}},
               {"suggestions", {"x"}},
               {"stage", "review"},
               {"asks", ""}};
  // The unspoiled turn has to fit first, or the failures below would prove nothing. It also shows
  // that empty strings satisfy the schema, for the summary rows and for asks.
  EXPECT_EQ(service::openai::misfit(turn, schema), std::nullopt);
  auto no_why = turn;
  no_why["summary"].erase("why");
  EXPECT_EQ(service::openai::misfit(no_why, schema), "summary is missing why");
  auto bad_asks = turn;
  // The capital letter alone makes this differ from the topic idea, so allowed values are matched
  // exactly.
  bad_asks["asks"] = "Idea";
  EXPECT_EQ(service::openai::misfit(bad_asks, schema),
            "asks has a value that is not allowed: \"Idea\"");
  // The extra member sits inside summary, so the check must refuse unknown members below the top
  // level too, and name the object that holds them.
  auto extra = turn;
  extra["summary"]["colour"] = "red";
  EXPECT_EQ(service::openai::misfit(extra, schema), "summary has a member it may not have: colour");
  // At the top there is no member name to report, so the message says "the answer" where the
  // others give a path.
  EXPECT_EQ(service::openai::misfit(json::array(), schema), "the answer must be object, not array");
  // Items are counted from zero: "b" at index 0 fits, and the null after it is reported as
  // nextSteps[1].
  EXPECT_EQ(service::openai::misfit(json{{"approach", "a"}, {"nextSteps", {"b", nullptr}}},
                                    service::openai::plan_schema()),
            "nextSteps[1] must be string, not null");
}

// A model may wrap its JSON in a code fence or in chat. One object must be found whatever
// surrounds it, and anything ambiguous must give nullopt.
TEST(ServiceOpenAiText, TheOneJsonObjectInAModelsTextIsFoundAndOnlyThat) {
  using service::openai::json_in;
  // The braces and escaped quotes inside the string mean the end of the object cannot be found by
  // looking for the first closing brace.
  const std::string object = R"({"reply": "Use {braces} and \"quotes\"", "n": 1})";
  for (const auto& text : {object, "```json\n" + object + "\n```",
                           "Here you go: " + object + " Anything else?", "  " + object + "\n"})
    EXPECT_EQ(json_in(text), nlohmann::ordered_json::parse(object)) << text;
  // An array is not an object, two objects leave no single answer, and broken or unquoted JSON is
  // not repaired.
  for (const std::string text :
       {"", "No JSON here.", "[1, 2]", "{broken", R"({"a": 1} and {"b": 2})", "{not: json}"})
    EXPECT_EQ(json_in(text), std::nullopt) << text;
  // A stray brace in prose before the object does not hide it.
  EXPECT_EQ(json_in("Use {name} here: " + object), nlohmann::ordered_json::parse(object));
}

// Covers agreeing at the read-back, having nothing to add, and naming a topic to change. The hard
// cases are answers whose first word points one way and the rest another.
TEST(ServiceAnswers, WhatTheyMean) {
  using service::scripted::agrees;
  using service::scripted::means_no_more;
  using service::scripted::named_topic;
  for (const auto* yes : {"That's right.", "Yes", "Looks good!", "yep, perfect"})
    EXPECT_TRUE(agrees(yes)) << yes;
  // "Yes but change the audience" opens with yes and still asks for a change, so the first word
  // cannot decide. A plain "Hmm" is not agreement either.
  for (const auto* no :
       {"Not quite", "Yes but change the audience", "The platform is wrong", "Hmm"})
    EXPECT_FALSE(agrees(no)) << no;
  for (const auto* done :
       {"No", "Nope.", "Nothing else", "That's all", "No, that covers it", "I'm good"})
    EXPECT_TRUE(means_no_more(done)) << done;
  // "No, but add a timer" opens like a refusal yet carries a request. Taking it as finished would
  // lose the timer.
  for (const auto* more : {"Add a timer", "No, but add a timer", "Dark mode"})
    EXPECT_FALSE(means_no_more(more)) << more;
  // Two topics are named here, and the audience, which comes first in the answer, is the one
  // returned.
  EXPECT_EQ(named_topic("Change who it's for, and the feel"), "audience");
  // The word platform does not appear, so a topic can also be recognised from the way it is talked
  // about.
  EXPECT_EQ(named_topic("It should run on Android"), "platform");
  EXPECT_EQ(named_topic("Hmm, something is off"), std::nullopt);
}

// Length alone cannot separate the two lists: Me and iOS are real answers, while the longer
// sdfghjkl and jfkdlsn say nothing.
TEST(ServiceAnswers, VagueAnswersAreTellingNothingAndShortRealAnswersAreNot) {
  using service::scripted::says_nothing;
  // The groups here are blanks and stray characters, ways of not knowing in several languages,
  // keyboard mashing, and emoji, including two joined by a plain "and". A lone 猫 counts as
  // nothing, whereas the two characters of 学生 below are an answer.
  for (const auto* vague : {"",
                            "  ",
                            "x",
                            "?",
                            "??",
                            "...",
                            "k",
                            "ab",
                            "idk",
                            "IDK",
                            "no idea",
                            "Not sure",
                            "not sure yet",
                            "I'm not sure",
                            "dunno",
                            "whatever",
                            "Hmm, I don't know",
                            "asdf",
                            "qwerty",
                            "sdfghjkl",
                            "xxxxxx",
                            "jfkdlsn",
                            "\U0001F937",
                            "\U0001F937\u200D\u2640\uFE0F",
                            "\U0001F600\U0001F600",
                            "\U0001F4F1 and \U0001F4BB",
                            "still open",
                            "no",
                            "nah",
                            "je ne sais pas",
                            "No sé",
                            "keine Ahnung",
                            "不知道",
                            "わからない",
                            "猫"})
    EXPECT_TRUE(says_nothing(vague)) << vague;
  // Some of these hold a piece that looks vague: one starts with "Nothing else", one ends in "Got
  // it?", and one starts with an emoji. The rest of the text makes them real answers.
  for (const auto* real : {"Android",
                           "Teachers",
                           "Calm",
                           "Me",
                           "iOS",
                           "Web",
                           "Phone",
                           "Gentle",
                           "Students",
                           "A budget tracker",
                           "Money stress",
                           "When it works",
                           "Profesores de primaria",
                           "Für Lehrer",
                           "学生",
                           "Zoë",
                           "Fast. Got it?",
                           "Nothing else matters but a list that syncs",
                           "HTML5",
                           "\U0001F331 Plant reminders"})
    EXPECT_FALSE(says_nothing(real)) << real;
}

TEST(ServiceAnswers, ChangesAtTheReadBackCarryTheirNewText) {
  using service::scripted::named_topic;
  using service::scripted::new_text;
  // Each case gives the answer, the topic it names and the replacement text. A nullopt means the
  // topic is to change but the answer does not say to what, as with "The platform is wrong".
  // "Change the feel to idk" belongs there too, because its replacement is itself vague.
  const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> cases = {
      {"Please change who it's for: teachers at three schools", "audience",
       "teachers at three schools"},
      {"Who it's for should be teachers at three schools", "audience", "teachers at three schools"},
      {"Make the feel playful instead", "feel", "playful"},
      {"Change the platform to Android, please.", "platform", "Android"},
      {"The idea \u2014 a seed swap for the allotment", "idea", "a seed swap for the allotment"},
      {"Not quite, who it's for should change.", "audience", std::nullopt},
      {"The platform is wrong", "platform", std::nullopt},
      {"the idea", "idea", std::nullopt},
      {"Change the feel to idk", "feel", std::nullopt},
  };
  for (const auto& [answer, topic, text] : cases) {
    // Puts the answer into the message of a failure in either check below.
    SCOPED_TRACE(answer);
    EXPECT_EQ(named_topic(answer), topic);
    // The topic comes from the table and not from named_topic, so a mistake there does not spill
    // over into this check.
    EXPECT_EQ(new_text(answer, topic), text);
  }
}

TEST(ServiceWriteUp, TitlesAreWholeShortNames) {
  using service::scripted::title_from;
  // Whose thing it is moves to the front and trailing detail goes: "A recipe box for my family,
  // with shopping lists" becomes "Family recipe box". A verb can turn into a name for the tool, so
  // "sorts my freelance taxes" gives "Freelance tax sorter". An idea with nothing to name gives an
  // empty title.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A habit tracker that nudges me to drink water and stretch during long coding sessions",
       "Habit tracker"},
      {"Habit tracker for people who forget", "Habit tracker"},
      {"A recipe box for my family, with shopping lists", "Family recipe box"},
      {"A seed swap for my allotment site", "Allotment seed swap"},
      {"A tool that sorts my freelance taxes", "Freelance tax sorter"},
      {"Desktop tool that reads my bank's statements", "Desktop bank statement reader"},
      {"I want to build an app that tracks my runs.", "Run tracker"},
      {"It's a way to plan my week with my partner", "Week planner"},
      {"An app where the people in my allotment can swap seeds", "Allotment app"},
      {"A tide log for small boats", "Tide log for small boats"},
      {"A seed swap for the members of my allotment site", "Allotment seed swap"},
      {"A planner for the members", "Planner"},
      {"  café finder for the whole neighborhood and more words",
       "Café finder for the whole neighborhood"},
      {"A budget planner for students who share a flat", "Budget planner for students"},
      {"Something for my book club to pick the next book", "Book club"},
      {"\u201cTide log\u201d \u2014 for small boats", "Tide log"},
      {"A reading list for me and my", "Reading list"},
      {"iPhone app for my running club", "Running club iPhone app"},
      {"It is for them", ""},
      {"...", ""},
  };
  for (const auto& [idea, title] : cases) {
    SCOPED_TRACE(idea);
    const auto made = title_from(idea);
    EXPECT_EQ(made, title);
    const auto words = text::split_spaces(made);
    // The bounds are checked apart from the exact titles, so a new case in the table is held to
    // them as well. Words and length are separate limits, since a few long words could pass the
    // first and break the second.
    EXPECT_LE(words.size(), service::scripted::TITLE_WORDS);
    EXPECT_LE(text::length(made), service::scripted::TITLE_LIMIT);
    // An empty title has no last word, and calling back() on an empty vector is undefined. For the
    // rest, a final function word would mean the title was cut in mid-phrase, as in "Reading list
    // for me and my".
    if (!words.empty()) {
      EXPECT_FALSE(service::scripted::is_function_word(words.back()));
    }
  }
}

TEST(ServiceWriteUp, RowsAreTheAnswersPointInTheAppsView) {
  using service::scripted::View;
  using service::scripted::write_up;
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"idea", "I want to build an app that tracks my runs", "An app that tracks runs."},
      {"idea", "A seed swap for my allotment site", "A seed swap for an allotment site."},
      {"audience", "Um, people like me, basically", "People like the maker."},
      {"audience", "My partner and our two kids", "The maker's partner and their two kids."},
      {"audience", "Teachers at my school", "Teachers at a school."},
      {"audience", "Teachers", "Teachers"},
      {"why", "We keep losing the good recipes", "The maker keeps losing the good recipes."},
      {"why", "Because I'm tired of paper logs\ngetting wet",
       "The maker is tired of paper logs getting wet."},
      {"feel", "I want it to be calm", "Calm"},
      {"feel", "Well, kind of calm and quick, like a paper notebook",
       "Calm and quick, like a paper notebook."},
      {"platform", "iPhone and the web", "iPhone and the web."},
      {"done", "When I can log a whole race and read it back",
       "The maker can log a whole race and read it back."},
  };
  for (const auto& [topic, answer, row] : cases) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(write_up(topic, answer), row);
  }
  EXPECT_EQ(write_up("audience", "My partner and our two kids", View::person),
            "Your partner and your two kids.");
  EXPECT_EQ(write_up("why", "I'm tired of losing things", View::person),
            "You're tired of losing things.");

  // A long answer: whole sentences up to the limit, else cut at a comma; never pasted whole.
  const std::string rambling =
      "Well, honestly I think I just keep forgetting which seeds I already have, and my allotment "
      "site has a shed full of packets nobody tracks, so it would be nice to swap them with the "
      "others and stop wasting money every single spring when I buy more.";
  const auto row = write_up("why", rambling);
  EXPECT_EQ(row,
            "The maker just keeps forgetting which seeds they already have, and their allotment "
            "site has a shed full of packets nobody tracks.");
  // With a short sentence in front, that sentence is kept and the long one is left out whole
  // instead of being cut to fill the space.
  const auto sentences = "I keep forgetting. " + rambling;
  EXPECT_EQ(write_up("why", sentences), "The maker keeps forgetting.");
  // The run of 400 letters has no sentence end or comma to cut at, so the limit has to hold
  // without either.
  for (const auto& long_one : {rambling, sentences, std::string(400, 'a') + " b"})
    EXPECT_LE(text::length(write_up("why", long_one)), service::scripted::ROW_LIMIT) << long_one;
}

TEST(ServiceKnowledge, PlatformsFeelsAndInputsComeFromTheirTables) {
  using service::scripted::platforms_in;
  // Reduces the matched table entries to their names for easy comparison. It collects views of the
  // names, not copies.
  const auto names = [](std::string_view row) {
    std::vector<std::string_view> out;
    for (const auto* p : platforms_in(row)) out.push_back(p->name);
    return out;
  };
  using V = std::vector<std::string_view>;
  EXPECT_EQ(names("iPhone"), V{"ios"});
  EXPECT_EQ(names("Android phones and a web page for the committee"), (V{"android", "web"}));
  // Two phone systems fold into the single entry phones, just as Mac and Windows fold into desktop
  // below. Android with the web stays as two entries because they are different kinds of place to
  // run.
  EXPECT_EQ(names("iPhone and Android"), V{"phones"});
  EXPECT_EQ(names("Phones, working offline"), V{"phones"});
  EXPECT_EQ(names("Mac and Windows"), V{"desktop"});
  EXPECT_EQ(names("My Windows laptop"), V{"windows"});
  EXPECT_EQ(names("In the browser"), V{"web"});
  // A row that names no platform gives an empty list, not a default.
  EXPECT_EQ(names("Not decided yet"), V{});
  EXPECT_TRUE(service::scripted::works_offline("Phones, working offline"));
  EXPECT_TRUE(service::scripted::works_offline("no internet on the boat"));
  EXPECT_FALSE(service::scripted::works_offline("The web"));

  using service::scripted::design_choices;
  EXPECT_EQ(design_choices("Calm and quick").size(), 2u);
  // Different words for one feel lead to the same first choice, and the capital and exclamation
  // mark do not get in the way.
  EXPECT_EQ(design_choices("Playful!").front(), design_choices("fun and bright").front());
  EXPECT_EQ(design_choices("Purple"), design_choices(""));  // no feel word: the default choices
  // The comparison to a notebook adds nothing: just the recognised feel words come back, in lower
  // case.
  EXPECT_EQ(service::scripted::feel_words("Calm and quick, like a paper notebook"),
            (std::vector<std::string>{"calm", "quick"}));
  EXPECT_EQ(service::scripted::inputs_in("Reads CSV files and photos of receipts"),
            (V{"CSV files", "photos", "receipts"}));
  EXPECT_EQ(service::scripted::inputs_in("A calm place"), V{});
  // The app's name is worked into the help text. The loop below passes an empty name and still
  // expects help for each topic.
  EXPECT_NE(service::scripted::help_for("feel", "the tide log").find("For the tide log,"),
            std::string::npos);
  for (const auto topic : interview::TOPICS)
    EXPECT_FALSE(service::scripted::help_for(topic, "").empty()) << topic;
}

TEST(ServicePlan, IsAdviceInItsOwnWordsFittedToTheApp) {
  using service::scripted::write_up;
  // The answers are long and mostly in the first person, so a plan that pasted them in would be
  // caught by the copy and first-person checks below.
  const std::vector<std::string> answers = {
      "A seed swap for the members of my allotment site, so we can trade what we have too much of",
      "The members of my allotment site, most of them over sixty and not into technology at all",
      "Every spring I end up with packets of seeds I will never use while others buy the same ones",
      "Friendly and calm, with big clear buttons that work with cold muddy hands in the shed",
      "Android phones and a web page for the committee",
      "A member can list seeds with a photo, another member can claim them, and the committee sees "
      "every swap"};
  // The rows go through title_from and write_up, so the plan is written from cleaned rows and not
  // from the raw answers.
  interview::Summary summary{.title = service::scripted::title_from(answers[0]),
                             .idea = write_up("idea", answers[0]),
                             .audience = write_up("audience", answers[1]),
                             .why = write_up("why", answers[2]),
                             .feel = write_up("feel", answers[3]),
                             .platform = write_up("platform", answers[4]),
                             .done = write_up("done", answers[5])};
  const auto plan = service::scripted::write_plan(summary);
  EXPECT_GE(plan.next_steps.size(), service::scripted::FEWEST_STEPS);
  EXPECT_LE(plan.next_steps.size(), service::scripted::MOST_STEPS);
  // Joins the approach and the steps into one text, so the wording checks cover the whole plan.
  std::string all = plan.approach;
  for (const auto& step : plan.next_steps) all += "\n" + step;
  // A copy counts from ten words in a row, so a shared phrase of nine passes. The comparison is
  // with the raw answers, not with the rows.
  EXPECT_EQ(service_test::copied_runs(all, answers), std::vector<std::string>{}) << all;
  EXPECT_EQ(service_test::first_person(all), std::vector<std::string>{}) << all;
  EXPECT_EQ(voice::british(all), std::nullopt) << all;
  // Fitted: the Android store and a host for the web page, photos as the input, big buttons
  // for cold hands, and each criterion of the finish line as a check.
  for (const auto* fitted :
       {"Google Play", "static host", "photos", "44 points", "(1) a member can list seeds",
        "(2) another member can claim them", "(3) the committee sees every swap"})
    EXPECT_NE(all.find(fitted), std::string::npos) << fitted << "\n" << all;
  // The platform row names Android and the web, so advice about Apple's store would not fit this
  // app. No row is undecided either, so the step about open questions must be absent.
  EXPECT_EQ(all.find("App Store"), std::string::npos) << all;
  EXPECT_EQ(all.find("open questions"), std::string::npos) << all;

  // The same plan for another app reads differently from its first word.
  interview::Summary other = summary;
  // Two rows change and the others stay, so a difference in the steps has to come from the
  // platform or the feel.
  other.platform = write_up("platform", "On my Mac and my Windows laptop, offline");
  other.feel = write_up("feel", "Playful");
  const auto desktop = service::scripted::write_plan(other);
  EXPECT_NE(desktop.next_steps, plan.next_steps);
  std::string desktop_all = desktop.approach;
  for (const auto& step : desktop.next_steps) desktop_all += "\n" + step;
  for (const auto* fitted : {"Windows and Mac", "no account", "switched off", "reduced motion"})
    EXPECT_NE(desktop_all.find(fitted), std::string::npos) << fitted << "\n" << desktop_all;
  EXPECT_EQ(desktop_all.find("Google Play"), std::string::npos);
}

TEST(ServicePlan, OpenQuestionsComeFirstAndTheRestStillMakesAPlan) {
  interview::Summary summary;
  summary.idea = "A tide log for small boats.";
  summary.title = "Tide log for small boats";
  // Marks five rows as undecided through pointers, leaving the idea and title as the only facts
  // the plan can use.
  for (auto* open :
       {&summary.audience, &summary.why, &summary.feel, &summary.platform, &summary.done})
    *open = std::string(service::scripted::NOT_DECIDED);
  const auto plan = service::scripted::write_plan(summary);
  // Fatal, because front() is called on the steps below and would be undefined on an empty list.
  ASSERT_GE(plan.next_steps.size(), service::scripted::FEWEST_STEPS);
  EXPECT_LE(plan.next_steps.size(), service::scripted::MOST_STEPS);
  EXPECT_TRUE(plan.next_steps.front().starts_with(
      "Settle the open questions first: who it's for, why you want it, how it should feel, where "
      "it runs and what done looks like."))
      << plan.next_steps.front();
  EXPECT_NE(plan.approach.find("\u201cTide log for small boats\u201d"), std::string::npos);
  // The marker for an undecided row is for the program and must not leak into the advice as if it
  // were an answer.
  EXPECT_EQ(plan.approach.find(service::scripted::NOT_DECIDED), std::string::npos) << plan.approach;

  // One sentence holds two checks. It is split at "and", the second half gets its subject and
  // "can" back, and "The maker" becomes "a person", so each check can be read alone.
  EXPECT_EQ(
      service::scripted::checks_of("The maker can save a recipe and make a shopping list from it."),
      (std::vector<std::string>{"a person can save a recipe",
                                "a person can make a shopping list from it"}));
  // Separate sentences become separate checks, without the capital and the full stop. An undecided
  // finish line gives no checks at all, as the last case shows.
  EXPECT_EQ(service::scripted::checks_of("Reminders arrive on time. Nothing is lost offline."),
            (std::vector<std::string>{"reminders arrive on time", "nothing is lost offline"}));
  EXPECT_EQ(service::scripted::checks_of(service::scripted::NOT_DECIDED),
            std::vector<std::string>{});
}

TEST(ServiceMemory, KeepsAtMostItsLimitDroppingTheLeastRecentlyUsed) {
  // Room for two sessions with two remembered turns each, so a third of either forces something
  // out.
  service::scripted::Memory memory(2, 2);
  service::scripted::Said said;
  said.step = {service::scripted::Move::ask_topic, "why"};
  memory.remember("a", "one", said);
  memory.remember("b", "one", said);
  EXPECT_TRUE(memory.recall("a", "one"));  // "a" is now the more recent
  // A third session forces one out. Sessions a and b were stored in that order, but the recall
  // above refreshed a, so b is dropped. Dropping by age alone would have lost a.
  memory.remember("c", "one", said);
  EXPECT_EQ(memory.sessions(), 2u);
  EXPECT_TRUE(memory.recall("a", "one"));
  EXPECT_FALSE(memory.recall("b", "one"));
  memory.remember("a", "two", said);
  // The third turn in session a pushes out its oldest, "one", while the newest can still be
  // recalled with the topic it was stored with.
  memory.remember("a", "three", said);
  EXPECT_FALSE(memory.recall("a", "one"));
  EXPECT_EQ(memory.recall("a", "three")->step.topic, "why");
}

}  // namespace
