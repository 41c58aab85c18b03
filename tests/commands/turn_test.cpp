// take_turn against the scripted service: one test per branch of its order of work.
#include "preview/commands/turn_request.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/scripted.hpp"
#include "preview/server/server.hpp"
#include "runtime/runtime.hpp"

namespace {

using interview::Interview;
using interview::Line;
using interview::Speaker;
using interview::Stage;
using interview::Turn;
using preview::ProblemKind;
using preview::Result;
using scripted::turn;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The two ids differ, so a request that swapped them would fail the macId and sessionId checks.
constexpr std::string_view MAC = "0123456789abcdef0123456789abcdef";
constexpr std::string_view SESSION = "fedcba9876543210fedcba9876543210";

// Two topics asked; the last reply ended in a question and stated how sailors keep notes.
Interview in_progress() {
  // Tests reach into this by position: transcript[2] is Orrin's last reply, and back() is the
  // person's latest answer. Changing either text, the suggestion or the asked topics changes which
  // checks a draft runs into.
  Interview interview;
  interview.started = true;
  interview.transcript = {
      {Speaker::Orrin, "Hi, I'm Orrin. What would you like to build?"},
      {Speaker::Person, "A tide log for sailors."},
      {Speaker::Orrin, "Sailors keep their tide notes on paper today. Who will use it most?"},
      {Speaker::Person, "Weekend sailors."},
  };
  interview.summary = scripted::partial_summary();
  interview.suggestions = {"offline maps"};
  interview.asked = {"idea", "audience"};
  return interview;
}

// Compares field by field, so a failure names the part of the interview that changed.
void expect_same(const Interview& got, const Interview& want) {
  EXPECT_EQ(got.transcript, want.transcript);
  EXPECT_EQ(got.summary, want.summary);
  EXPECT_EQ(got.suggestions, want.suggestions);
  EXPECT_EQ(got.asked, want.asked);
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.started, want.started);
  EXPECT_EQ(got.stage, want.stage);
}

// Holds an interview, a scripted service and a server client for it. A test queues answers, calls
// take(), then looks at the returned turn, the interview and the prompts sent. Some tests put a
// fresh service behind the client for each case.
class TakeTurn : public ::testing::Test {
 protected:
  Result<Turn> take() {
    // Built anew for each call from the current server member, so a test that assigns another
    // server has its next take() go there.
    preview::server::Interviewer interviewer(server, std::string(MAC), std::string(SESSION));
    return runtime::block_on(runtime, preview::commands::take_turn(interview, interviewer));
  }
  // Reads the fixture's own service. Tests that switch to a fresh one must use
  // scripted::prompts(fresh), because nothing is recorded here then.
  std::vector<std::string> prompts() const { return scripted::prompts(service); }
  // Queues the answers in the order in which the requests should use them up: the draft first,
  // then its rewrites.
  void script(std::initializer_list<Turn> turns) {
    for (const Turn& t : turns) service.reply(scripted::answer(t));
  }

  // Member order matters: the service has to exist before server is made, since its address comes
  // from service.base().
  test_support::TestServer service;
  runtime::Runtime runtime{2};
  preview::server::Server server = std::move(*preview::server::Server::make(service.base()));
  Interview interview = in_progress();
};

TEST_F(TakeTurn, CleanDraftIsAppliedAfterOneRequest) {
  script({turn("Weekend sailors it is. Why do you want it?", "why", {"offline maps"})});
  // take() changes the interview when it succeeds, so expected prompts are built from this earlier
  // copy.
  const Interview before = interview;

  auto taken = take();

  ASSERT_TRUE(taken) << taken.error().details();
  EXPECT_EQ(prompts(), std::vector{before.prompt()});
  EXPECT_EQ(interview.transcript.back(),
            (Line{Speaker::Orrin, "Weekend sailors it is. Why do you want it?"}));
  // The topic in the draft's asks field is added after the ones already asked.
  EXPECT_THAT(interview.asked, ElementsAre("idea", "audience", "why"));
  EXPECT_EQ(interview.suggestions, taken->suggestions);
  EXPECT_EQ(interview.summary, taken->summary);
  const auto sent = nlohmann::json::parse(service.requests().at(0).body);
  EXPECT_EQ(service.requests().at(0).path, "/v1/interview");
  EXPECT_EQ(sent.at("macId"), MAC);
  EXPECT_EQ(sent.at("sessionId"), SESSION);
}

TEST_F(TakeTurn, NewTopicDraftSkipsTheWordingChecks) {
  // Repeats a noted statement as a question and follows a question: both allowed for a new topic.
  const Turn draft = turn("Do sailors keep their tide notes on paper? Why do you want it?", "why");
  script({draft});

  auto taken = take();

  ASSERT_TRUE(taken);
  EXPECT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(taken->reply, draft.reply);
}

TEST_F(TakeTurn, EarlyReadBackIsRedoneAndAppliedAsInterviewingWhenStillEarly) {
  // A ready read-back while four topics are unasked; its question would fail the wording checks.
  Turn draft = turn("Here is what I have. Is that right?", "", {}, Stage::review);
  draft.summary = scripted::full_summary();
  // This names a topic, yet others are still unasked after it, so the read-back is still too
  // early. It is not sent back a second time: the turn is applied with its stage lowered from
  // review to interviewing.
  Turn second = turn("Here it is again. Is that right?", "why", {}, Stage::review);
  second.summary = scripted::full_summary();
  script({draft, second});
  const Interview before = interview;

  auto taken = take();

  ASSERT_TRUE(taken);
  EXPECT_EQ(prompts(), (std::vector{before.prompt(), before.unasked_prompt(draft)}));
  EXPECT_EQ(taken->stage, Stage::interviewing);
  EXPECT_EQ(interview.stage, Stage::interviewing);
  EXPECT_EQ(interview.transcript.back().text, second.reply);
}

TEST_F(TakeTurn, NothingElseRedoDropsInventedSuggestions) {
  interview.transcript.back().text = "Nothing else, that's everything.";
  // "offline maps" is already among the interview's suggestions; "tide alarms" is new, and
  // bringing it after the person said there is nothing else causes the rewrite.
  const Turn draft = turn("Shall we add tide alarms?", "", {"offline maps", "tide alarms"});
  const Turn redone =
      turn("Noted. Next I'll read it back.", "", {"a share button", "offline maps"});
  script({draft, redone});
  const Interview before = interview;

  auto taken = take();

  ASSERT_TRUE(taken);
  ASSERT_EQ(prompts().size(), 2u);
  EXPECT_EQ(prompts()[1], before.nothing_else_prompt(draft));
  // The rewrite brought "a share button", which was not in the interview before, so it is dropped.
  // "offline maps" was known and stays.
  EXPECT_THAT(taken->suggestions, ElementsAre("offline maps"));
  EXPECT_THAT(interview.suggestions, ElementsAre("offline maps"));
}

TEST_F(TakeTurn, ReAskRedoCarriesTheAnythingElseNoteAndPutsTheQuestionBack) {
  // Two things meet in this draft: its first sentence turns a noted statement into a question,
  // which calls for a rewrite, and its last asks for anything else for the first time, which is
  // worth keeping.
  const Turn draft =
      turn("Do sailors keep their tide notes on paper? Is there anything else you want in it?");
  // The trailing spaces and line break are deliberate. They must be trimmed before the question is
  // put back, so that exactly one space joins the two sentences in the result.
  const Turn redone = turn("Thanks, noted that it's for weekend sailors.  \n");
  script({draft, redone});
  const Interview before = interview;

  auto taken = take();

  ASSERT_TRUE(taken);
  // Added after the ordinary redo prompt, with the draft's own question quoted word for word.
  const std::string note =
      "\n\nYour draft asked whether there's anything else they want (\"Is there anything else "
      "you want in it?\"). You haven't asked that before, so keep that question: end this turn "
      "with it. It is this turn's one question.";
  EXPECT_EQ(prompts(),
            (std::vector{before.prompt(),
                         before.redo_prompt(interview::RE_ASKED_FEEDBACK, draft.reply) + note}));
  EXPECT_EQ(taken->reply,
            "Thanks, noted that it's for weekend sailors. Is there anything else you want in it?");
  EXPECT_EQ(interview.transcript.back().text, taken->reply);
}

TEST_F(TakeTurn, ReAskRedoThatKeepsAQuestionIsLeftAsItIs) {
  const Turn draft =
      turn("Do sailors keep their tide notes on paper? Is there anything else you want in it?");
  // The rewrite ignored the note and ends in a question of its own. Adding the saved one would
  // make two questions in one turn, so the reply is taken unchanged.
  const Turn redone = turn("Noted, weekend sailors. What should it feel like?");
  script({draft, redone});

  auto taken = take();

  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->reply, redone.reply);
}

TEST_F(TakeTurn, AnAnythingElseQuestionAskedBeforeIsNoLongerTheFirst) {
  // The last reply already asked for more, so the draft's question is not a first time: no note
  // is added, nothing is put back, and the second-question check is made.
  interview.transcript[2].text =
      "Sailors keep their tide notes on paper today. Is there anything else you want in it?";
  struct Case {
    const char* name;
    Turn draft;
    std::string_view feedback;
  };
  // The first draft repeats the noted statement as a question. The second repeats nothing but asks
  // again right after a reply that ended in a question, so each case expects its own feedback
  // text.
  const Case cases[] = {
      {"re-asked",
       turn("Do sailors keep their tide notes on paper? Is there anything else you want in it?"),
       interview::RE_ASKED_FEEDBACK},
      {"second question", turn("Weekend sailors, then. Is there anything more you'd like in it?"),
       interview::SECOND_QUESTION_FEEDBACK},
  };
  // take() applies the turn to the interview, so each case starts again from this copy, which
  // includes the changed transcript line.
  const Interview start = interview;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new service per case starts with no queued answers and no recorded requests, so each
    // prompt list holds that case's two requests alone.
    test_support::TestServer fresh;
    server = std::move(*preview::server::Server::make(fresh.base()));
    interview = start;
    const Turn redone = turn("Thanks, noted that it's for weekend sailors.");
    fresh.reply(scripted::answer(c.draft));
    fresh.reply(scripted::answer(redone));

    auto taken = take();

    ASSERT_TRUE(taken);
    EXPECT_EQ(scripted::prompts(fresh),
              (std::vector{start.prompt(), start.redo_prompt(c.feedback, c.draft.reply)}));
    // The rewrite ends without a question and stays that way, unlike the first-time case, where
    // the question is put back.
    EXPECT_EQ(taken->reply, "Thanks, noted that it's for weekend sailors.");
  }
}

TEST_F(TakeTurn, TheAnythingElseQuestionIsPutBackOnlyIntoAnInterviewingTurn) {
  // Every topic asked, so a redone read-back keeps its stage.
  interview.asked = {interview::TOPICS.begin(), interview::TOPICS.end()};
  const Turn draft =
      turn("Do sailors keep their tide notes on paper? Is there anything else you want in it?");
  // A read-back without a question of its own, so the stage is what keeps the draft's question
  // from being added to it.
  Turn redone = turn("Here is what I have for the tide log.", "", {}, Stage::review);
  redone.summary = scripted::full_summary();
  script({draft, redone});

  auto taken = take();

  ASSERT_TRUE(taken);
  ASSERT_EQ(prompts().size(), 2u);
  EXPECT_EQ(taken->stage, Stage::review);
  EXPECT_EQ(taken->reply, "Here is what I have for the tide log.");
}

TEST_F(TakeTurn, NothingElseWithoutAnythingHeldBackIsNotRedone) {
  // The person said there is nothing else, but the draft brings no new suggestion and is not
  // ready: no nothing-else rewrite.
  interview.transcript.back().text = "Nothing else, that's everything.";
  // "offline maps" is already in the interview, so it does not count as new. The reply also asks
  // nothing, which keeps the wording checks out of the way.
  const Turn draft = turn("Noted. Next I'll look at why you want it.", "", {"offline maps"});
  script({draft});

  auto taken = take();

  ASSERT_TRUE(taken);
  EXPECT_EQ(prompts().size(), 1u);
  EXPECT_EQ(taken->reply, "Noted. Next I'll look at why you want it.");
}

TEST_F(TakeTurn, SecondQuestionRedoUsesTheReadBackPromptWhenTheDraftIsReady) {
  struct Case {
    const char* name;
    bool ready;
  };
  // Both cases use the same draft wording, so the difference in the second prompt comes from
  // readiness alone.
  for (const Case c : {Case{"not ready", false}, Case{"ready", true}}) {
    SCOPED_TRACE(c.name);
    test_support::TestServer fresh;
    server = std::move(*preview::server::Server::make(fresh.base()));
    interview = in_progress();
    Turn draft = turn("Weekend sailors, then. Is it mostly for racing?");
    // Ready here means every topic asked, a full summary and no suggestions. The draft's stage is
    // left at interviewing, so the read-back prompt does not depend on the draft calling itself a
    // review.
    if (c.ready) {
      interview.asked = {interview::TOPICS.begin(), interview::TOPICS.end()};
      draft.summary = scripted::full_summary();
      draft.suggestions.clear();
    }
    const Turn redone = turn("Weekend sailors, noted. Next I'll look at how it should feel.");
    fresh.reply(scripted::answer(draft));
    fresh.reply(scripted::answer(redone));
    const Interview before = interview;

    auto taken = take();

    ASSERT_TRUE(taken);
    // The feedback and the quoted draft are the same in both cases; what changes is the prompt
    // that carries them.
    const std::string want =
        c.ready ? before.read_back_prompt(interview::SECOND_QUESTION_FEEDBACK, draft.reply)
                : before.redo_prompt(interview::SECOND_QUESTION_FEEDBACK, draft.reply);
    EXPECT_EQ(scripted::prompts(fresh), (std::vector{before.prompt(), want}));
    EXPECT_EQ(taken->reply, redone.reply);
  }
}

TEST_F(TakeTurn, BritishRedoAloneTakesTheSuggestionsItIsSent) {
  const Turn draft = turn("Brilliant. Why do you want it?", "why", {"offline maps"});
  // The suggestions differ from the draft's on purpose. With no earlier rewrite, the American
  // version is taken whole, so "tide alarms" replaces "offline maps".
  const Turn american = turn("Great. Why do you want it?", "why", {"tide alarms"});
  script({draft, american});
  const Interview before = interview;

  auto taken = take();

  ASSERT_TRUE(taken);
  // The full text is pinned: the ordinary prompt, the word found, the draft in quotes, and the
  // stage and topic to keep.
  const std::string want =
      before.prompt() +
      "\n\nYour draft of this turn used British phrasing (\"brilliant\"). Orrin speaks plain, "
      "friendly American English with American spelling. The draft was:\n\"Brilliant. Why do you "
      "want it?\"\n\nWrite the same turn again in American English: the same meaning, stage "
      "\"interviewing\", asks \"why\", and the same summary and suggestions.";
  EXPECT_EQ(prompts(), (std::vector{before.prompt(), want}));
  EXPECT_THAT(taken->suggestions, ElementsAre("tide alarms"));
  EXPECT_EQ(interview.transcript.back().text, american.reply);
}

// A second-question redo that comes back British: three requests.
class ThreeRequests : public TakeTurn {
 protected:
  // Each of the three answers carries a different suggestion, so the list that survives tells
  // which answer it came from.
  const Turn draft = turn("Weekend sailors, then. Is it mostly for racing?", "", {"offline maps"});
  const Turn redone =
      turn("Lovely, weekend sailors. Next I'll look at how it should feel.", "", {"from the redo"});
  const Turn american =
      turn("Great, weekend sailors. Next I'll look at how it should feel.", "", {"invented"});
};

TEST_F(ThreeRequests, BritishRedoAfterAnEarlierRedoKeepsItsSuggestions) {
  script({draft, redone, american});

  auto taken = take();

  ASSERT_TRUE(taken);
  ASSERT_EQ(prompts().size(), 3u);
  // These show that the third prompt is built from the rewrite and not from the first draft: it
  // names the rewrite's British word, quotes its reply and passes on its empty asks.
  EXPECT_THAT(prompts()[2], HasSubstr("(\"lovely\")"));
  EXPECT_THAT(prompts()[2], HasSubstr("\"" + redone.reply + "\""));
  EXPECT_THAT(prompts()[2], HasSubstr("asks \"\", and"));
  EXPECT_EQ(taken->reply, american.reply);
  // The last request is there for the wording, so its reply is used while its "invented"
  // suggestion is discarded in favour of the rewrite's list.
  EXPECT_THAT(taken->suggestions, ElementsAre("from the redo"));
  EXPECT_THAT(interview.suggestions, ElementsAre("from the redo"));
}

TEST_F(TakeTurn, BritishRedoAfterAnUnaskedTopicRedoKeepsItsSuggestions) {
  Turn draft = turn("Here is what I have. Is that right?", "", {}, Stage::review);
  draft.summary = scripted::full_summary();
  // Asks an open topic, which settles the early read-back, but "Lovely" sends it on to the British
  // check. Here too the third answer supplies the reply and the second the suggestions.
  const Turn unasked_redo = turn("Lovely. Why do you want it?", "why", {"from the redo"});
  const Turn american = turn("Great. Why do you want it?", "why", {"invented"});
  script({draft, unasked_redo, american});
  const Interview before = interview;

  auto taken = take();

  ASSERT_TRUE(taken);
  ASSERT_EQ(prompts().size(), 3u);
  EXPECT_EQ(prompts()[1], before.unasked_prompt(draft));
  EXPECT_THAT(prompts()[2], HasSubstr("(\"lovely\")"));
  EXPECT_EQ(taken->reply, "Great. Why do you want it?");
  EXPECT_THAT(taken->suggestions, ElementsAre("from the redo"));
  EXPECT_THAT(interview.suggestions, ElementsAre("from the redo"));
}

TEST_F(ThreeRequests, AFailureAtAnyRequestLeavesTheInterviewAsItWas) {
  // Puts the refusal at each request in turn. With failing at 2, one good answer is queued, then
  // the refusal, so the draft succeeds and its rewrite fails.
  for (std::size_t failing = 1; failing <= 3; ++failing) {
    SCOPED_TRACE(failing);
    test_support::TestServer fresh;
    server = std::move(*preview::server::Server::make(fresh.base()));
    interview = in_progress();
    const Turn answers[] = {draft, redone, american};
    for (std::size_t i = 1; i < failing; ++i) fresh.reply(scripted::answer(answers[i - 1]));
    fresh.reply(scripted::refused("no comment"));
    // Any request after the refusal would get a good answer. A retry would therefore show up as a
    // success or as one request too many, instead of failing unnoticed.
    fresh.otherwise(scripted::answer(american));
    const Interview before = interview;

    auto taken = take();

    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind(), ProblemKind::tool_said);
    EXPECT_EQ(taken.error().details(), "no comment");
    EXPECT_EQ(fresh.requests().size(), failing);
    // Also holds when earlier requests succeeded: an accepted draft or rewrite must not reach the
    // interview until the whole turn is settled.
    expect_same(interview, before);
  }
}

TEST_F(TakeTurn, AnAnswerThatIsNotATurnFailsWithNothingApplied) {
  // The status is ok and the JSON is valid, but the turn has nothing besides a reply. That is
  // reported as unexpected, unlike a refusal, which is tool_said.
  service.reply({.body = R"({"status":"ok","turn":{"reply":"hi"}})"});
  const Interview before = interview;

  auto taken = take();

  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().kind(), ProblemKind::unexpected);
  EXPECT_THAT(taken.error().details(), HasSubstr("the answer was not in the agreed shape"));
  expect_same(interview, before);
}

}  // namespace
