// Whole scripted interviews taken by the app's own turn code, through curl, against the service.
#include <signal.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "interview/interview.hpp"
#include "plan_words.hpp"
#include "preview/commands/turn_request.hpp"
#include "preview/plan_doc/documents.hpp"
#include "preview/plan_doc/plan_json.hpp"
#include "preview/server/interviewer.hpp"
#include "preview/server/server.hpp"
#include "runtime/runtime.hpp"
#include "service/scripted/write_up.hpp"
#include "service_process.hpp"
#include "support/stand_in.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"
#include "voice/voice.hpp"

namespace service_test {
namespace {

using interview::Stage;
using interview::Turn;
using nlohmann::json;

// Shared by the interviews here, so a service started halfway through one is sent a session id
// that its own process hasn't met.
constexpr std::string_view SESSION = "00112233445566778899aabbccddeeff";

// One answer per topic, in the order Orrin asks. A test can replace a single field and keep the
// rest; WRITTEN_UP holds the rows for these defaults, so the two must change together.
struct Answers {
  std::string idea = "A recipe box for my family, with shopping lists";
  std::string audience = "My partner and our two kids";
  std::string why = "We keep losing the good recipes";
  std::string feel = "Calm and quick, like a paper notebook";
  std::string platform = "iPhone and the web";
  std::string done = "We can save a recipe and make a shopping list from it";
};

// The rows and title those answers make.
const interview::Summary WRITTEN_UP = {
    .title = "Family recipe box",
    .idea = "A recipe box for the maker's family, with shopping lists.",
    .audience = "The maker's partner and their two kids.",
    .why = "The maker keeps losing the good recipes.",
    .feel = "Calm and quick, like a paper notebook.",
    .platform = "iPhone and the web.",
    .done = "The maker can save a recipe and make a shopping list from it."};

// Joins the app's turn code to a live service process. Tests start the service, then call open()
// and answer(), which change iv and hand back a turn whose wording has been checked. The number of
// requests is compared with Orrin's lines at the end, since requests() stops the service.
class ServiceInterview : public ::testing::Test {
 protected:
  // Can be called again within a test. The server is rebuilt from the new process's URL, while iv
  // is left alone, so an interview can carry on across a restart.
  void start_service(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--data", data.path().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    service = std::make_unique<ServiceProcess>(args);
    server.emplace(preview::server::Server::make(service->url()).value());
  }

  // Takes one turn from iv as it stands, and blocks until it is done, so the local interviewer
  // outlives the task that uses it. A failure is returned unchecked, which lets a test look at the
  // problem.
  preview::Result<Turn> take() {
    preview::server::Interviewer who(*server, std::string(MAC_ID), std::string(SESSION));
    return runtime::block_on(tasks, preview::commands::take_turn(iv, who));
  }

  // The person's answer and Orrin's checked turn; wording is checked on every turn.
  Turn answer(std::string text) {
    // Recorded before the turn is taken, because take() passes on nothing of the answer but what
    // iv holds.
    iv.record_answer(std::move(text));
    return checked(take());
  }

  // No answer is recorded here: the opening is the one turn that Orrin takes unprompted, so it
  // adds one request and one line of his.
  Turn open(std::optional<std::string> name) {
    iv.name = std::move(name);
    iv.begin();
    return checked(take());
  }

  // Uses EXPECT and returns an empty turn on failure, because ASSERT can't be used in a function
  // that returns a value. The caller's own expectations then fail without reading a turn that
  // isn't there.
  Turn checked(const preview::Result<Turn>& turn) {
    EXPECT_TRUE(turn.has_value()) << (turn ? "" : turn.error().details());
    if (!turn) return {};
    // The search is case-sensitive, so the reply is lowered first and the stock phrases have to be
    // in lower case to match.
    const auto lower = text::lower(turn->reply);
    for (const auto phrase : interview::STOCK_PHRASES)
      EXPECT_EQ(lower.find(phrase), std::string::npos) << turn->reply;
    EXPECT_EQ(voice::british(turn->reply), std::nullopt) << turn->reply;
    return *turn;
  }

  // Opening, the six answers and the answer to "anything else": ends in the read-back.
  Turn to_read_back(const Answers& a, std::optional<std::string> name = "Dana") {
    const auto opening = open(std::move(name));
    EXPECT_EQ(opening.asks, "idea");
    // Pairs what is said with the topic Orrin should ask next: the idea leads to "audience", the
    // audience to "why". After "done" no topic is left, so the last pair expects an empty asks.
    std::vector<std::pair<std::string, std::string>> steps = {
        {a.idea, "audience"}, {a.audience, "why"},  {a.why, "feel"},
        {a.feel, "platform"}, {a.platform, "done"}, {a.done, ""}};
    for (const auto& [said, next] : steps) {
      const auto turn = answer(said);
      EXPECT_EQ(turn.asks, next) << turn.reply;
      EXPECT_EQ(turn.stage, Stage::interviewing);
      // Holds for the last step too, where asks is empty but the reply still ends in the "anything
      // else" question.
      EXPECT_TRUE(voice::ends_in_question(turn.reply)) << turn.reply;
    }
    EXPECT_TRUE(voice::anything_else_question(iv.transcript.back().text))
        << iv.transcript.back().text;
    // The stage isn't checked here, so each caller decides what the returned turn must be.
    return answer("No, that's everything.");
  }

  // Every request the service saw, once it has written all its log lines.
  std::size_t requests() {
    // The service is down after this call, so a test makes it last or starts another service
    // before the next turn.
    service->stop(SIGTERM);
    return service->request_lines("/v1/interview").size();
  }

  // Counts the turns that were kept. A redo costs a request but adds no line to the transcript, so
  // requests() == orrin_lines() means that each turn was accepted at the first try.
  std::size_t orrin_lines() const {
    return std::ranges::count(iv.transcript, interview::Speaker::Orrin, &interview::Line::speaker);
  }

  // Declared before the service so that it is destroyed after it: the process is gone before its
  // data folder is.
  test_support::TempDir data;
  std::unique_ptr<ServiceProcess> service;
  runtime::Runtime tasks;
  std::optional<preview::server::Server> server;
  interview::Interview iv;
};

TEST_F(ServiceInterview, AWholeInterviewEndsCompleteWithoutOneRedo) {
  start_service();
  const Answers a;
  const auto opening = open("Dana");
  EXPECT_NE(opening.reply.find("Dana"), std::string::npos) << opening.reply;
  // Drops the first interview on the app's side only. The service keeps running and has already
  // logged that opening, which is the extra request counted below.
  iv = {};
  const auto review = to_read_back(a);
  EXPECT_EQ(review.stage, Stage::review);
  EXPECT_FALSE(voice::ends_in_question(review.reply)) << review.reply;
  // Each row written up in the app's view; the read-back gives each in one sentence.
  EXPECT_EQ(review.summary, WRITTEN_UP);
  for (const auto topic : interview::TOPICS)
    EXPECT_NE(review.reply.find(review.summary.topic(topic)), std::string::npos) << review.reply;
  // Comparing whole lists catches a topic that was skipped, asked twice or asked out of order.
  EXPECT_EQ(iv.asked, std::vector<std::string>(interview::TOPICS.begin(), interview::TOPICS.end()));

  const auto complete = answer("That's right.");
  EXPECT_EQ(complete.stage, Stage::complete);
  // Agreeing moves the stage on and must leave the title and the rows as they were read back.
  EXPECT_EQ(complete.summary, review.summary);

  // Opening twice (the first interview was dropped), six topics, anything else, agreement.
  EXPECT_EQ(requests(), orrin_lines() + 1);
  // One opening, six topics, the closing "No" and the agreement make 9 lines, so the service must
  // have logged 10 requests.
  EXPECT_EQ(orrin_lines(), 9u);
}

// A person's whole side of an interview. The last answer has to be one that agrees to the
// read-back, as the test expects the stage to be complete once the list runs out.
struct Persona {
  std::optional<std::string> name;
  std::vector<std::string> answers;  // every answer after the opening, to the end
};

// Mixes accents, line breaks, an emoji, questions given as answers, refusals and changes of mind.
// Only the end stage is checked, along with the wording of each turn, so the route through the
// topics is free to differ.
TEST_F(ServiceInterview, ManyKindsOfAnswersReachCompleteWithoutARedo) {
  const std::vector<Persona> people = {
      {"Zoë",
       {"Un café pour les étudiants — a café finder", "Students, mostly\nand their parents",
        "Why not? Sounds good to me.", "Fast. Got it?", "Web", "When it works",
        "What about a map view?", "Nope", "Yes"}},
      {std::nullopt,
       {"?", "no", "no idea", "nothing special", "Money stress", "\U0001F937", "Fast", "phones",
        "idk", "dunno", "Nothing else matters but a list that syncs", "That's right."}},
      {"Lee",
       {"A budget tracker", "Me", "Money stress", "Calm", "iPhone", "I can see a month",
        "Also export to CSV. That's all.", "The platform is wrong", "Android too", "Hmm",
        "Never mind, it's fine", "Looks good"}},
      {"Kim",
       {"Plant reminders", "People who forget to water plants", "My plants keep dying", "Gentle",
        "Phone", "Reminders arrive on time", "No, that covers it.", "No", "the idea",
        "Plant care reminders with photos", "Correct"}},
  };
  for (const auto& person : people) {
    SCOPED_TRACE(person.name.value_or("no name"));
    // Each person gets an empty interview and a new service, so that the counts compared below
    // cover this person alone.
    iv = {};
    start_service();
    open(person.name);
    for (const auto& said : person.answers) answer(said);
    EXPECT_EQ(iv.stage, Stage::complete);
    // Zoë gives 9 answers, so with the opening her interview must come to exactly 10 requests. A
    // single redo would make it 11.
    EXPECT_EQ(requests(), orrin_lines());
  }
}

// Takes the plan request apart into the app's own steps: build the prompt from the agreed summary
// and transcript, post it, read the "plan" payload, then turn that into a plan.
TEST_F(ServiceInterview, ThePlanComesFromTheAgreedSummary) {
  start_service();
  to_read_back(Answers{});
  answer("Yes, that's right");
  ASSERT_EQ(iv.stage, Stage::complete);
  preview::server::Interviewer who(*server, std::string(MAC_ID), std::string(SESSION));
  const auto body = who.request(preview::plan_doc::plan_prompt(iv.summary, iv.transcript));
  const auto reply =
      runtime::block_on(tasks, server->call("/v1/plan", body, std::chrono::seconds(120)));
  ASSERT_TRUE(reply) << reply.error().details();
  // A transport failure was ruled out above; this step turns the status and body into either the
  // payload or a problem the app can show.
  const auto payload = preview::server::read_answer(reply->status, reply->body, "plan");
  ASSERT_TRUE(payload) << payload.error().details();
  const auto plan = preview::plan_doc::plan_from_json(*payload);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_FALSE(text::blank(plan->approach));
  EXPECT_GE(plan->next_steps.size(), 5u);
  EXPECT_LE(plan->next_steps.size(), 9u);
  EXPECT_NE(plan->approach.find("Family recipe box"), std::string::npos) << plan->approach;
  // The approach and the steps are searched as one text, since a fitted phrase may turn up in
  // either.
  const auto all = plan->approach + json(plan->next_steps).dump();
  // Fitted to an iPhone and the web, recipes as what it takes in.
  for (const auto* fitted : {"App Store", "static host", "takes in recipes"})
    EXPECT_NE(all.find(fitted), std::string::npos) << fitted << "\n" << all;
  EXPECT_EQ(voice::british(all), std::nullopt);
  for (const auto& step : plan->next_steps) EXPECT_FALSE(text::blank(step));
}

// Covers a change that names its part but not the new words, then one that names nothing. Both
// leave the review for a question and come back to it once the new text is given.
TEST_F(ServiceInterview, AChangeAskedForDuringTheReadBackGoesBackToAsking) {
  start_service();
  to_read_back(Answers{});
  const auto asking = answer("Not quite, who it's for should change.");
  EXPECT_EQ(asking.stage, Stage::interviewing);
  // The part was named, so Orrin goes straight to that topic and doesn't ask which one.
  EXPECT_EQ(asking.asks, "audience");
  EXPECT_TRUE(voice::ends_in_question(asking.reply)) << asking.reply;
  const auto again = answer("Teachers at my school");
  EXPECT_EQ(again.stage, Stage::review);
  // The row is in the app's view and the reply speaks to the person: "my school" becomes "a
  // school" in the summary and "your school" in what Orrin says.
  EXPECT_EQ(again.summary.audience, "Teachers at a school.");
  EXPECT_TRUE(again.reply.starts_with("I've changed who it's for to teachers at your school."))
      << again.reply;

  // A change that names no part: Orrin asks which, then for the new words.
  const auto which = answer("Hmm, one thing is off.");
  EXPECT_EQ(which.stage, Stage::interviewing);
  // No topic can be named yet, so asks stays empty although the stage is back to interviewing.
  EXPECT_EQ(which.asks, "");
  const auto part = answer("The platform");
  EXPECT_EQ(part.asks, "platform");
  const auto changed = answer("Android phones");
  EXPECT_EQ(changed.stage, Stage::review);
  EXPECT_EQ(changed.summary.platform, "Android phones");
  EXPECT_EQ(answer("Perfect").stage, Stage::complete);
  // Eight turns up to the read-back and six after it: 14 requests for 14 lines.
  EXPECT_EQ(requests(), orrin_lines());
}

// Tries three ways of giving the new text along with the part: after a colon, with "make ...
// instead" and with "should be". The stage has to stay in review each time, with no question in
// between.
TEST_F(ServiceInterview, AChangeThatComesWithItsNewTextIsAppliedInThatTurn) {
  start_service();
  to_read_back(Answers{});
  const auto changed = answer("Please change who it's for: teachers at three schools");
  EXPECT_EQ(changed.stage, Stage::review);
  EXPECT_EQ(changed.summary.audience, "Teachers at three schools.");
  EXPECT_TRUE(changed.reply.starts_with("I've changed who it's for to teachers at three schools."))
      << changed.reply;
  const auto feel = answer("Make the feel playful instead");
  EXPECT_EQ(feel.stage, Stage::review);
  EXPECT_EQ(feel.summary.feel, "Playful");
  // The second change must not undo the first: the rows build on the last summary, not on the one
  // first read back.
  EXPECT_EQ(feel.summary.audience, "Teachers at three schools.");
  const auto idea = answer("The idea should be a shared meal planner for the week");
  EXPECT_EQ(idea.summary.idea, "A shared meal planner for the week.");
  // The title follows the idea. The new idea's text, without its leading "A" and its full stop,
  // becomes the title in the same turn.
  EXPECT_EQ(idea.summary.title, "Shared meal planner for the week");
  EXPECT_EQ(answer("That's right.").stage, Stage::complete);
  EXPECT_EQ(requests(), orrin_lines());
}

// Extra wishes go onto the end of the "done" row, and the read-back waits until the person says
// that is all.
TEST_F(ServiceInterview, SomethingMoreForTheFirstVersionIsAddedBeforeTheReadBack) {
  start_service();
  open("Sam");
  const Answers a;
  for (const auto* said : {&a.idea, &a.audience, &a.why, &a.feel, &a.platform, &a.done})
    answer(*said);
  const auto more = answer("Add a dark mode too.");
  EXPECT_EQ(more.stage, Stage::interviewing);
  // The reply leaves room for more with a statement, so the "anything else" question isn't put a
  // second time.
  EXPECT_FALSE(voice::ends_in_question(more.reply)) << more.reply;
  EXPECT_EQ(more.summary.done, WRITTEN_UP.done + " Add a dark mode too.");
  const auto also = answer("Also a timer for baking. That's all.");
  EXPECT_EQ(also.stage, Stage::review);
  // One answer does two jobs here. "Also a timer for baking." is added to the row, while "That's
  // all." is taken as the end of the list and kept out of it.
  EXPECT_EQ(also.summary.done, WRITTEN_UP.done + " Add a dark mode too. Also a timer for baking.");
  EXPECT_EQ(requests(), orrin_lines());
}

TEST_F(ServiceInterview, WithoutANameAndWithBritishAnswersTheReadBackPointsToTheSummary) {
  start_service();
  Answers a;
  // Spelled the British way on purpose: checked() fails any reply that reads as British, so the
  // read-back can't quote this row.
  a.feel = "Cosy, like my favourite notebook";
  const auto opening = open(std::nullopt);
  EXPECT_TRUE(opening.reply.starts_with("Hi, I'm Orrin.")) << opening.reply;
  iv = {};
  const auto review = to_read_back(a, std::nullopt);
  EXPECT_EQ(review.stage, Stage::review);
  // The summary keeps the person's own spelling and only "my" is changed; the wording rule is
  // applied to Orrin's replies.
  EXPECT_EQ(review.summary.feel, "Cosy, like a favourite notebook.");
  EXPECT_EQ(review.reply.find("Cosy"), std::string::npos) << review.reply;
  EXPECT_NE(review.reply.find("summary"), std::string::npos) << review.reply;
  // Quoting the answers would have drawn a British rewrite; none was needed. The first
  // opening was dropped and is the one request more.
  EXPECT_EQ(requests(), orrin_lines() + 1);
}

// Replaces the service after two topics. The app's interview is all that survives, so the new
// process has to work out from the requests what was already asked.
TEST_F(ServiceInterview, CarriesOnWhenTheServiceForgotTheSession) {
  start_service();
  open("Dana");
  const Answers a;
  answer(a.idea);
  answer(a.audience);
  service->stop(SIGTERM);
  start_service();
  for (const auto* said : {&a.why, &a.feel, &a.platform, &a.done}) answer(*said);
  EXPECT_TRUE(voice::anything_else_question(iv.transcript.back().text));
  EXPECT_EQ(answer("Nope").stage, Stage::review);
  EXPECT_EQ(answer("Looks good").stage, Stage::complete);
  EXPECT_EQ(iv.summary.why, WRITTEN_UP.why);
  EXPECT_EQ(iv.summary.done, WRITTEN_UP.done);
  // Only the second process is counted: four topics, "Nope" and "Looks good". The opening and the
  // first two answers went to the one that was stopped.
  EXPECT_EQ(requests(), 6u);
}

// The answers serve twice: they are given in order to hold the interview, then compared with the
// finished plan to find wording copied from them.
struct Conversation {
  std::optional<std::string> name;
  std::vector<std::string> answers;  // after the opening, to the agreement
};

// Two apps told well, and one by someone who doesn't know yet.
const Conversation SEED_SWAP = {
    "Priya",
    {"A seed swap for the members of my allotment site, so we can trade what we have too much of",
     "The members of my allotment site, most of them over sixty and not into technology at all",
     "Every spring I end up with packets of seeds I'll never use while others buy the same ones",
     "Friendly and calm, with big clear buttons that work with cold muddy hands in the shed",
     "Android phones and a web page for the committee",
     "A member can list seeds with a photo, another member can claim them, and the committee sees "
     "every swap",
     "No, that's everything.", "That's right."}};
// The seventh answer adds a feature and closes the list at once, so eight answers are enough to
// reach the agreement.
const Conversation TAX_SORTER = {
    "Marcus",
    {"I want to build a tool that sorts my freelance income and expenses into tax categories from "
     "my bank's CSV exports",
     "Freelancers like me who hate doing their taxes in a spreadsheet",
     "I lose a whole weekend every April sorting receipts and I always miss something",
     "Fast and serious, like a good accounting tool, nothing cute",
     "A desktop app on my Mac, and it has to work offline because it's my financial data",
     "I can import a year of CSV files, every transaction gets a category, and I can export a "
     "summary for my accountant",
     "Also a way to attach photos of receipts. That's all.", "Looks good"}};
// A topic takes two entries when the first is vague: "idk" and "not sure" leave the idea open,
// "Teachers" settles the audience at once, and "asdfgh" gets help before "Android" is taken. The
// "no" answers the "anything else" question.
const Conversation UNSURE = {std::nullopt,
                             {"idk", "not sure", "Teachers", "?", "whatever", "Calm", "asdfgh",
                              "Android", "dunno", "\U0001F937", "no", "That's right."}};

// The interview as the person sees it: each line, the summary card, and the plan.
std::string as_seen(const interview::Interview& iv, const preview::plan_doc::WrittenPlan& plan) {
  std::string out;
  for (const auto& line : iv.transcript)
    out += (line.speaker == interview::Speaker::Orrin ? "Orrin: " : "You: ") + line.text + "\n";
  out += "\n[Summary] " + iv.summary.title + "\n";
  // Matched to TOPICS by position, so the labels have to keep that list's order or a row would be
  // printed under the wrong heading.
  constexpr std::array<std::string_view, 6> LABELS = {
      "The idea",           "Who it's for",  "Why you want it",
      "How it should feel", "Where it runs", "What \"done\" looks like"};
  for (std::size_t i = 0; i < LABELS.size(); ++i)
    out += std::string(LABELS[i]) + ": " + iv.summary.topic(interview::TOPICS[i]) + "\n";
  out += "\n[Plan] Orrin's approach: " + plan.approach + "\nNext steps:\n";
  for (std::size_t i = 0; i < plan.next_steps.size(); ++i)
    out += std::to_string(i + 1) + ". " + plan.next_steps[i] + "\n";
  return out;
}

// Holds longer conversations and judges how they read. hold() leaves the finished interview in iv,
// and check_written() and openings() read it from there, so both must run before the next hold()
// clears it.
class ServiceTranscripts : public ServiceInterview {
 protected:
  // Holds the whole conversation and its plan; each turn is one request.
  preview::plan_doc::WrittenPlan hold(const Conversation& c) {
    iv = {};
    start_service();
    open(c.name);
    for (const auto& said : c.answers) answer(said);
    EXPECT_EQ(iv.stage, Stage::complete);
    preview::server::Interviewer who(*server, std::string(MAC_ID), std::string(SESSION));
    const auto body = who.request(preview::plan_doc::plan_prompt(iv.summary, iv.transcript));
    const auto reply =
        runtime::block_on(tasks, server->call("/v1/plan", body, std::chrono::seconds(120)));
    EXPECT_TRUE(reply);
    auto plan = preview::plan_doc::plan_from_json(
        preview::server::read_answer(reply->status, reply->body, "plan").value());
    EXPECT_TRUE(plan);
    // Comes after the plan call because requests() stops the service. The plan request doesn't
    // disturb the count, which takes in the interview path only.
    EXPECT_EQ(requests(), orrin_lines());
    // A plan that couldn't be read comes back empty, so the failure is reported and the later
    // checks still have something to work on.
    return plan.value_or(preview::plan_doc::WrittenPlan{});
  }

  // The first sentence of each reply to an answer: where the acknowledgement is.
  std::vector<std::string> openings() const {
    std::vector<std::string> out;
    // Starts at 1 to pass over Orrin's greeting, which answers nothing and so holds no
    // acknowledgement.
    for (std::size_t i = 1; i < iv.transcript.size(); ++i) {
      if (iv.transcript[i].speaker != interview::Speaker::Orrin) continue;
      const auto sentences = voice::sentences(iv.transcript[i].text);
      if (!sentences.empty()) out.push_back(sentences.front());
    }
    return out;
  }

  // Checks limits that apply to any conversation, whatever was said in it. Lists of offending
  // words are compared with an empty list, so that a failure prints the words themselves.
  void check_written(const Conversation& c, const preview::plan_doc::WrittenPlan& plan) {
    for (const auto topic : interview::TOPICS) {
      const auto& row = iv.summary.topic(topic);
      EXPECT_LE(text::length(row), 160u) << row;
      EXPECT_EQ(service_test::first_person(row), std::vector<std::string>{}) << row;
    }
    // A title has to pass both limits: "Freelance income sorter" is 3 words and 23 characters.
    EXPECT_LE(text::split_spaces(iv.summary.title).size(), 6u);
    EXPECT_LE(text::length(iv.summary.title), 40u);
    std::string all = plan.approach;
    for (const auto& step : plan.next_steps) all += "\n" + step;
    EXPECT_GE(plan.next_steps.size(), 5u);
    EXPECT_LE(plan.next_steps.size(), 9u);
    EXPECT_EQ(service_test::copied_runs(all, c.answers), std::vector<std::string>{}) << all;
    EXPECT_EQ(service_test::first_person(all), std::vector<std::string>{}) << all;
    const auto seen = openings();
    // A set drops duplicates, so the sizes differ as soon as two replies begin with the same
    // sentence.
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size())
        << "an opening sentence came twice";
  }
};

// Prints each conversation as well as checking it, so that a person can read the result as a
// whole.
TEST_F(ServiceTranscripts, TwoAppsAndAnUnsurePersonReadAsThePersonSeesThem) {
  const auto seeds = hold(SEED_SWAP);
  std::cout << "\n=== " << *SEED_SWAP.name << " ===\n" << as_seen(iv, seeds);
  check_written(SEED_SWAP, seeds);
  EXPECT_EQ(iv.summary.title, "Allotment seed swap");
  // Copied out now, because the next hold() empties the transcript these come from.
  const auto seed_openings = openings();

  const auto taxes = hold(TAX_SORTER);
  std::cout << "\n=== " << *TAX_SORTER.name << " ===\n" << as_seen(iv, taxes);
  check_written(TAX_SORTER, taxes);
  EXPECT_EQ(iv.summary.title, "Freelance income sorter");
  // Acknowledgements answer what was said: the two interviews share none of them.
  const auto tax_openings = openings();
  // Leaves out the last opening, the reply to the agreement, which may be the same for everyone.
  // Writing i + 1 < size() also keeps an empty list from wrapping round, as size() - 1 would.
  for (std::size_t i = 0; i + 1 < tax_openings.size(); ++i)
    EXPECT_EQ(std::ranges::count(seed_openings, tax_openings[i]), 0) << tax_openings[i];
  EXPECT_NE(iv.summary.why.find("The maker loses a whole weekend"), std::string::npos);
  // An idea that says no more than "a tool" is not put in brackets after the name.
  EXPECT_NE(
      std::ranges::find(taxes.next_steps,
                        "Build the core of \u201cFreelance income sorter\u201d end to end, with "
                        "just enough screens to use it and real sample data from the first day."),
      taxes.next_steps.end());

  const auto unsure = hold(UNSURE);
  std::cout << "\n=== Someone unsure ===\n" << as_seen(iv, unsure);
  check_written(UNSURE, unsure);
  // Three topics were answered vaguely twice and hold the fixed text; the other three keep the
  // words that were given.
  EXPECT_EQ(iv.summary.idea, service::scripted::NOT_DECIDED);
  EXPECT_EQ(iv.summary.audience, "Teachers");
  EXPECT_EQ(iv.summary.why, service::scripted::NOT_DECIDED);
  EXPECT_EQ(iv.summary.feel, "Calm");
  EXPECT_EQ(iv.summary.platform, "Android");
  EXPECT_EQ(iv.summary.done, service::scripted::NOT_DECIDED);
  // The plan turns the undecided rows into its first step and names them in topic order.
  EXPECT_TRUE(unsure.next_steps.front().starts_with(
      "Settle the open questions first: the idea, why you want it and what done looks like."))
      << unsure.next_steps.front();
}

// A topic gets two tries. The first vague answer brings help and keeps the topic open; the second
// marks it as not decided and moves on.
TEST_F(ServiceInterview, AVagueAnswerIsAskedAgainOnceWithHelpThenLeftOpen) {
  start_service();
  open("Sam");
  answer("A tide log for small boats");
  const auto helped = answer("idk");
  EXPECT_EQ(helped.asks, "audience");
  // Still empty, not marked: the topic only counts as left open after the second vague answer.
  EXPECT_TRUE(helped.summary.audience.empty());
  EXPECT_FALSE(voice::ends_in_question(helped.reply)) << helped.reply;
  // The help is tied to this app by the idea given one answer earlier.
  EXPECT_NE(helped.reply.find("For the tide log for small boats, it could be"), std::string::npos)
      << helped.reply;
  const auto left = answer("still not sure");
  EXPECT_EQ(left.asks, "why");
  EXPECT_EQ(left.summary.audience, service::scripted::NOT_DECIDED);
  EXPECT_TRUE(left.reply.starts_with("No problem: I'll mark who it's for as not decided yet"))
      << left.reply;
  // An answer after the help is taken as it is.
  answer("?");
  // The "?" before this used up the first try on "why", so this answer comes after help and
  // settles the topic.
  const auto taken = answer("Paper logs get wet");
  EXPECT_EQ(taken.summary.why, "Paper logs get wet.");
  EXPECT_EQ(taken.asks, "feel");
  EXPECT_EQ(requests(), orrin_lines());
}

// The help came from the first process and the second vague answer goes to another. The new one
// has to see from the request that help was given, or it would offer it again and asks would still
// be "idea".
TEST_F(ServiceInterview, ALeftOpenTopicIsKeptWhenTheServiceForgotTheSession) {
  start_service();
  open(std::nullopt);
  answer("whatever");
  service->stop(SIGTERM);
  start_service();
  const auto left = answer("no idea");
  EXPECT_EQ(left.summary.idea, service::scripted::NOT_DECIDED);
  EXPECT_EQ(left.asks, "audience");
}

TEST_F(ServiceInterview, FullAndRefuseReachTheAppAsItsOwnProblems) {
  start_service({"--full", "The preview is busy today."});
  // Begins by hand and calls take(), since open() would report the expected failure as an error.
  iv.begin();
  const auto full = take();
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().kind(), preview::ProblemKind::full);
  // The person sees the app's own message for a full service, while the service's words are kept
  // in the details.
  EXPECT_EQ(full.error().message(), preview::FULL_MESSAGE);
  EXPECT_EQ(full.error().details(), "The preview is busy today.");
  // A failed turn leaves no line behind, so the same interview can try again, as it does below
  // without another begin().
  EXPECT_TRUE(iv.transcript.empty());

  start_service({"--refuse", "That topic is off limits."});
  const auto refused = take();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), preview::ProblemKind::tool_said);
  EXPECT_EQ(refused.error().details(), "That topic is off limits.");
}

// The redo prompts, built by the app's own builders and sent straight to the service.
class ServiceRewrites : public ServiceInterview {
 protected:
  // Posts a prompt as it is, going round the app's turn code. The turn is read and its wording
  // checked, but iv isn't changed, so a test that wants to go on has to apply the turn itself.
  Turn ask(const std::string& prompt) {
    const auto answer = service->post("/v1/interview", interviewer_body(prompt, SESSION));
    EXPECT_EQ(answer.body["status"], "ok") << answer.body.dump();
    auto turn = interview::read_turn(iv.stage, answer.body["turn"]);
    EXPECT_TRUE(turn) << answer.body.dump();
    return checked(turn);
  }

  // The interview with all six answers in and the person's answer to "done" just recorded.
  Turn last_topic_answered() {
    // Five answers go through the normal turn code; the sixth is only recorded and its turn asked
    // for directly. iv is thus left as it is while a draft is being judged, which is where the
    // redo prompts are built.
    open("Dana");
    const Answers a;
    for (const auto* said : {&a.idea, &a.audience, &a.why, &a.feel, &a.platform}) answer(*said);
    iv.record_answer(a.done);
    return ask(iv.prompt());
  }
};

TEST_F(ServiceRewrites, ARedoWithTheAnythingElseNoteEndsWithThatQuestion) {
  start_service();
  const auto draft = last_topic_answered();
  // The draft's own question is cut out and put into the note, so the redo can be held to exactly
  // that wording.
  const auto question = voice::anything_else_question(draft.reply);
  ASSERT_TRUE(question) << draft.reply;
  const auto prompt = iv.redo_prompt(interview::RE_ASKED_FEEDBACK, draft.reply) +
                      text::fill(interview::ANYTHING_ELSE_NOTE, {*question});
  const auto redone = ask(prompt);
  EXPECT_TRUE(redone.reply.ends_with(*question)) << redone.reply;
  EXPECT_NE(redone.reply, draft.reply);
  EXPECT_EQ(redone.stage, Stage::interviewing);
  // A redo changes the reply only. The answer is the same one, so taking it in again must not add
  // to the rows.
  EXPECT_EQ(redone.summary, draft.summary);

  // Without the note, a redo ends in a statement.
  const auto statement = ask(iv.redo_prompt(interview::SECOND_QUESTION_FEEDBACK, draft.reply));
  EXPECT_FALSE(voice::ends_in_question(statement.reply)) << statement.reply;
  // Even after two redos of the same answer the rows match the draft's.
  EXPECT_EQ(statement.summary, draft.summary);
}

// A read-back asked for too early gets the "anything else" question instead. Once that has been
// asked and answered, the same kind of prompt gives the read-back.
TEST_F(ServiceRewrites, AReadBackRedoAsksForMoreOnceThenReadsBack) {
  start_service();
  const auto draft = last_topic_answered();
  const auto first = ask(iv.read_back_prompt(interview::SECOND_QUESTION_FEEDBACK, draft.reply));
  EXPECT_TRUE(voice::anything_else_question(first.reply)) << first.reply;
  EXPECT_EQ(first.stage, Stage::interviewing);

  // ask() left iv as it was, so the first turn is put into it here, before the next answer is
  // recorded on top.
  iv.take_answer_back();
  iv.apply(first);
  iv.record_answer("Nothing else.");
  const auto read_back = ask(iv.read_back_prompt(interview::RE_ASKED_FEEDBACK, "Anything more?"));
  EXPECT_EQ(read_back.stage, Stage::review);
  EXPECT_FALSE(voice::ends_in_question(read_back.reply));
}

TEST_F(ServiceRewrites, AnUnaskedRedoAsksTheNamedTopic) {
  start_service();
  open(std::nullopt);
  answer("A tide log for sailors");
  iv.record_answer("Sailors on small boats");
  Turn draft = ask(iv.prompt());
  // Turns a good draft into one that jumps to the review without asking anything, which is the
  // case this prompt is for.
  draft.stage = Stage::review;
  draft.asks = "";
  const auto redone = ask(iv.unasked_prompt(draft));
  // Idea and audience were asked, and the draft asked about nothing: why comes next.
  EXPECT_EQ(redone.asks, "why");
  EXPECT_EQ(redone.stage, Stage::interviewing);
  EXPECT_TRUE(voice::ends_in_question(redone.reply)) << redone.reply;
  // Both rows survive the redo, including the audience, whose answer was recorded but whose turn
  // was not applied.
  EXPECT_EQ(redone.summary.idea, "A tide log for sailors.");
  EXPECT_EQ(redone.summary.audience, "Sailors on small boats.");
}

TEST_F(ServiceRewrites, ANothingElseRedoGivesTheReadBackWhenAllIsFilled) {
  start_service();
  const auto draft = last_topic_answered();
  // Moves iv past the draft that asked "anything else", so that "That's all." is recorded as the
  // answer to it.
  iv.take_answer_back();
  iv.apply(draft);
  iv.record_answer("That's all.");
  const auto redone = ask(iv.nothing_else_prompt(draft));
  EXPECT_EQ(redone.stage, Stage::review);
  // A read-back has nothing left to suggest answers for.
  EXPECT_TRUE(redone.suggestions.empty());
}

// The reply in the prompt was made up by the test, so the service can't write it again from its
// own parts. It drops the sentence with the flagged word and keeps "What's the app?".
TEST_F(ServiceRewrites, TheBritishRedoOfAReplyItDidNotWriteDropsThoseSentences) {
  start_service();
  iv.name = "Dana";
  iv.begin();
  const auto redone =
      ask(text::fill(interview::BRITISH_PROMPT,
                     {iv.prompt(), "brilliant", "Brilliant, you're here. What's the app?",
                      "\"interviewing\"", "\"idea\""}));
  EXPECT_EQ(redone.reply, "What's the app?");
  EXPECT_EQ(redone.asks, "idea");
  EXPECT_EQ(redone.stage, Stage::interviewing);
}

// Greeting this person by name would trip the British check on the reply itself, so the service
// has to leave the name out from the start.
TEST_F(ServiceInterview, ANameThatReadsAsBritishIsLeftOutOfTheGreeting) {
  start_service();
  const auto opening = open("Guv");
  EXPECT_EQ(opening.asks, "idea");
  EXPECT_EQ(opening.stage, Stage::interviewing);
  EXPECT_EQ(opening.reply.find("Guv"), std::string::npos) << opening.reply;
  EXPECT_TRUE(voice::ends_in_question(opening.reply));
  // One request shows that the first reply passed, with no redo to take the name out.
  EXPECT_EQ(requests(), 1u);
}

TEST_F(ServiceRewrites, TheBritishRedoOfItsOwnReplyWritesTheSameTurnWithoutTheirWords) {
  start_service();
  const auto opening = open("Dana");
  // Takes the opening out again so that iv.prompt() asks for an opening, the turn whose reply is
  // being redone.
  iv.transcript.clear();
  const auto redone = ask(text::fill(interview::BRITISH_PROMPT, {iv.prompt(), "dana", opening.reply,
                                                                 "\"interviewing\"", "\"idea\""}));
  // The flagged word is the name itself, so the greeting is written as it is for someone who gave
  // none.
  EXPECT_TRUE(redone.reply.starts_with("Hi, I'm Orrin.")) << redone.reply;
  EXPECT_EQ(redone.asks, "idea");
}

}  // namespace
}  // namespace service_test
