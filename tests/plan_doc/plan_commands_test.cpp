// The plan commands through the dispatcher, with the real state and the scripted service.
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "build_config.hpp"
#include "commands/scripted.hpp"
#include "preview/plan_doc/documents.hpp"
#include "preview/plan_doc/waitlist.hpp"
#include "report/harness.hpp"

namespace {

using harness::Harness;
using harness::ok_answer;
using interview::Interview;
using interview::Speaker;
using interview::Stage;
using nlohmann::json;
using preview::ProblemKind;
using preview::plan_doc::Cancelled;
using preview::plan_doc::FixedPicker;
using preview::plan_doc::FolderPicker;
using preview::plan_doc::NotAPath;
using preview::plan_doc::Pick;
using preview::plan_doc::WrittenPlan;

// The plan as the service sends it. WRITTEN below is the same plan as a typed value, and the tests
// compare the saved files with one after replying with the other, so a change here needs the same
// change there.
const json PLAN = {{"approach", "Keep it small."}, {"nextSteps", {"Sketch the log", "Build it"}}};
const WrittenPlan WRITTEN{"Keep it small.", {"Sketch the log", "Build it"}};
// Given to the interview by complete() and again to plan_prompt and conversation_markdown when the
// expected texts are built, so the request and the saved conversation are checked against the same
// lines.
const std::vector<interview::Line> TRANSCRIPT = {
    {Speaker::Orrin, "Hi, I'm Orrin. What would you like to build?"},
    {Speaker::Person, "A tide log"},
    {Speaker::Orrin, "Here is what I have. Is that right?"},
    {Speaker::Person, "That's right."},
};

// Sets the interview straight to its finished state instead of playing it through the service. No
// request is spent on getting there, which is why the request counts in these tests start at the
// plan itself.
void complete(Harness& h, std::optional<std::string> name = "Sam") {
  h.with(h.state().interview, [&](Interview& interview) {
    interview.started = true;
    interview.stage = Stage::complete;
    interview.summary = scripted::full_summary();
    interview.transcript = TRANSCRIPT;
    interview.name = name;
  });
}

// Remembers what it was asked and answers from a fixed pick or error.
class RecordingPicker final : public FolderPicker {
 public:
  // Takes a Pick for an answered window or std::unexpected for a window that failed; every call to
  // pick gives the same answer back.
  explicit RecordingPicker(std::expected<Pick, std::string> answer) : answer_(std::move(answer)) {}
  std::expected<Pick, std::string> pick(
      const std::string& title, const std::optional<std::filesystem::path>& start) override {
    // Guards the two lists while a call adds to them. The tests read the lists without the lock,
    // so they may do so only once the command that used the picker has returned.
    std::lock_guard lock(mutex_);
    titles.push_back(title);
    starts.push_back(start);
    return answer_;
  }
  std::vector<std::string> titles;
  std::vector<std::optional<std::filesystem::path>> starts;

 private:
  std::mutex mutex_;
  std::expected<Pick, std::string> answer_;
};

// Walks one harness through both stages that come before complete. The request list must still be
// empty at the end: the refusal comes before the service is asked.
TEST(WritePlan, BeforeTheReadBackIsAgreed) {
  Harness h;
  for (const Stage stage : {Stage::interviewing, Stage::review}) {
    h.with(h.state().interview, [&](Interview& interview) {
      interview.started = true;
      interview.stage = stage;
    });
    const auto problem = h.problem("write_plan");
    EXPECT_EQ(problem.kind(), ProblemKind::unexpected);
    EXPECT_EQ(problem.message(), preview::GENERAL_MESSAGE);
    EXPECT_EQ(problem.details(), "the plan was asked for before the read-back was agreed");
  }
  EXPECT_TRUE(h.service.requests().empty());
}

// Only one reply is scripted, and the request count is still 1 after the second call, so the
// second answer can only come from the stored plan.
TEST(WritePlan, AsksOnceThenAnswersFromTheStoredPlan) {
  Harness h;
  complete(h);
  h.service.reply(ok_answer("plan", PLAN));
  const auto first = h.ok("write_plan");
  EXPECT_EQ(first.dump(),
            R"({"approach":"Keep it small.","nextSteps":["Sketch the log","Build it"]})");

  const auto requests = h.service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/plan");
  const auto body = json::parse(requests[0].body);
  // The exact member count makes the test fail when something is added to or dropped from the
  // request body, which the check of messages alone would miss.
  EXPECT_EQ(body.size(), 3u);
  EXPECT_EQ(body["messages"],
            json::array(
                {{{"content", preview::plan_doc::plan_prompt(scripted::full_summary(), TRANSCRIPT)},
                  {"role", "user"}}}));

  EXPECT_EQ(h.ok("write_plan"), first);
  EXPECT_EQ(h.service.requests().size(), 1u);
}

// Covers a plan with blank text or no steps, values of the wrong type, and a service that
// declines. An approach of three spaces counts as empty, and a wrong shape is reported with the
// path of the bad member, such as nextSteps[1], followed by the JSON received.
TEST(WritePlan, AnswersThatAreNotAPlanStoreNothing) {
  struct Case {
    test_support::CannedReply reply;
    ProblemKind kind;
    std::string details;
  } cases[] = {
      {ok_answer("plan", {{"approach", "   "}, {"nextSteps", {"x"}}}), ProblemKind::unexpected,
       "the plan came back empty"},
      {ok_answer("plan", {{"approach", "x"}, {"nextSteps", json::array()}}),
       ProblemKind::unexpected, "the plan came back empty"},
      {ok_answer("plan", {{"approach", 1}, {"nextSteps", json::array()}}), ProblemKind::unexpected,
       R"(the plan was not in the agreed shape: member "approach" must be a string, not number: {"approach":1,"nextSteps":[]})"},
      {ok_answer("plan", {{"approach", "x"}, {"nextSteps", {"a", 2}}}), ProblemKind::unexpected,
       R"(the plan was not in the agreed shape: member "nextSteps[1]" must be a string, not number: {"approach":"x","nextSteps":["a",2]})"},
      {ok_answer("plan", "a plan"), ProblemKind::unexpected,
       R"(the plan was not in the agreed shape: the plan must be an object, not string: "a plan")"},
      {{.body = R"({"status":"full","reason":"busy today"})"}, ProblemKind::full, "busy today"},
  };
  // Each case has its own harness, so a plan stored by the closing call of one case can't answer
  // the first call of the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.details);
    Harness h;
    complete(h);
    h.service.reply(c.reply);
    const auto problem = h.problem("write_plan");
    EXPECT_EQ(problem.kind(), c.kind);
    EXPECT_EQ(problem.details(), c.details);
    // Nothing was kept: the next call asks again.
    h.service.reply(ok_answer("plan", PLAN));
    EXPECT_EQ(h.ok("write_plan")["approach"], "Keep it small.");
    // One request for the refused answer and one for the good plan; a count of 1 would mean the
    // bad answer had been stored.
    EXPECT_EQ(h.service.requests().size(), 2u);
  }
}

// The picker would answer Cancelled, which is not a problem, so the details checked here can only
// come from the missing plan. The empty title list shows that the window was never asked for.
TEST(SaveFile, BeforeAPlanOpensNoFolderWindow) {
  auto picker = std::make_shared<RecordingPicker>(Pick(Cancelled{}));
  Harness h({.picker = picker});
  complete(h);
  for (const char* keep : {"plan", "conversation"}) {
    const auto problem = h.problem("save_file", {{"keep", keep}});
    EXPECT_EQ(problem.details(), "the file was asked for before the plan was written");
  }
  EXPECT_TRUE(picker->titles.empty());
}

// Three saves go into one folder: the plan twice and the conversation once. The second plan gets
// the number 2, while the conversation has a base name of its own and so needs no number.
TEST(SaveFile, SavesEachDocumentNeverOverwriting) {
  test_support::TempDir documents;
  auto picker = std::make_shared<RecordingPicker>(Pick(documents.path()));
  Harness h({.picker = picker});
  complete(h);
  h.service.reply(ok_answer("plan", PLAN));
  h.ok("write_plan");

  // A saved document keeps the answers: quitting no longer loses them.
  h.state().unsaved = true;
  // The flag is set by hand just above, so finding it false afterwards shows that this save
  // cleared it.
  const auto first = h.ok("save_file", {{"keep", "plan"}});
  EXPECT_FALSE(h.state().unsaved);
  const auto second = h.ok("save_file", {{"keep", "plan"}});
  const auto conversation = h.ok("save_file", {{"keep", "conversation"}});
  EXPECT_EQ(first, (documents / "Tide log plan.md").string());
  EXPECT_EQ(second, (documents / "Tide log plan 2.md").string());
  EXPECT_EQ(conversation, (documents / "Tide log conversation.md").string());

  const auto date = preview::plan_doc::today();
  const auto plan_text = preview::plan_doc::plan_markdown(scripted::full_summary(), WRITTEN, date);
  // Both plan files must hold the full text, which shows that the second save neither emptied nor
  // changed the first.
  EXPECT_EQ(test_support::read_file(documents / "Tide log plan.md"), plan_text);
  EXPECT_EQ(test_support::read_file(documents / "Tide log plan 2.md"), plan_text);
  EXPECT_EQ(test_support::read_file(documents / "Tide log conversation.md"),
            preview::plan_doc::conversation_markdown(scripted::full_summary(), TRANSCRIPT, "Sam",
                                                     WRITTEN, date));

  EXPECT_EQ(picker->titles, (std::vector<std::string>{"Choose where to save your plan",
                                                      "Choose where to save your plan",
                                                      "Choose where to save the conversation"}));
  // The first window has to open at the documents folder. The later starting points are recorded
  // but not checked.
  EXPECT_EQ(picker->starts.front(), preview::plan_doc::documents_folder());
}

// Keeps what it was given, or fails with a fixed reason.
class RecordingClipboard final : public preview::plan_doc::Clipboard {
 public:
  // Without a reason put() succeeds and keeps the text; with one it fails each time and keeps
  // nothing.
  explicit RecordingClipboard(std::optional<std::string> failure = std::nullopt)
      : failure_(std::move(failure)) {}
  std::expected<void, std::string> put(const std::string& text) override {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    texts.push_back(text);
    return {};
  }
  std::vector<std::string> texts;

 private:
  std::mutex mutex_;
  std::optional<std::string> failure_;
};

// Copies and then saves each document, and compares the file with the newest clipboard text, so
// the two commands can't drift apart in what they write.
TEST(CopyDocument, PutsWhatTheSaveWritesOnTheClipboard) {
  test_support::TempDir documents;
  auto clipboard = std::make_shared<RecordingClipboard>();
  Harness h(
      {.picker = std::make_shared<FixedPicker>(Pick(documents.path())), .clipboard = clipboard});
  complete(h);
  // Copying before there is a plan gives the same words as saving does, and nothing may reach the
  // clipboard.
  EXPECT_EQ(h.problem("copy_document", {{"keep", "plan"}}).details(),
            "the file was asked for before the plan was written");
  EXPECT_TRUE(clipboard->texts.empty());

  h.service.reply(ok_answer("plan", PLAN));
  h.ok("write_plan");
  for (const char* keep : {"plan", "conversation"}) {
    SCOPED_TRACE(keep);
    EXPECT_EQ(h.ok("copy_document", {{"keep", keep}}), json(nullptr));
    const auto saved = h.ok("save_file", {{"keep", keep}});
    ASSERT_TRUE(saved.is_string());
    EXPECT_EQ(test_support::read_file(saved.get<std::string>()), clipboard->texts.back());
  }
  ASSERT_EQ(clipboard->texts.size(), 2u);
  // The two texts must differ; otherwise a command that ignored keep and always gave the same
  // document would pass the loop above.
  EXPECT_NE(clipboard->texts[0], clipboard->texts[1]);
}

TEST(CopyDocument, AClipboardThatFailsOrIsMissingNamesTheStep) {
  // The null pointer is spelled as shared_ptr<RecordingClipboard> because both pairs must have one
  // type for the braced list to be deduced. It stands for a harness with no clipboard, while the
  // first pair has one that fails.
  for (const auto& [clipboard, details] :
       {std::pair{std::make_shared<RecordingClipboard>("the window closed"),
                  std::string("the clipboard: the window closed")},
        std::pair{std::shared_ptr<RecordingClipboard>(),
                  std::string("the clipboard: there is no clipboard here")}}) {
    Harness h({.clipboard = clipboard});
    complete(h);
    h.service.reply(ok_answer("plan", PLAN));
    h.ok("write_plan");
    const auto problem = h.problem("copy_document", {{"keep", "plan"}});
    EXPECT_EQ(problem.kind(), preview::ProblemKind::unexpected);
    EXPECT_EQ(problem.details(), details);
  }
}

// Goes through the ways a save can end without a file: the window is closed, the pick is a plain
// file, the pick is not a local path, or the window itself fails. The first is a success that
// gives null, the next two are export problems, and the last is unexpected.
TEST(SaveFile, PickerOutcomes) {
  test_support::TempDir root;
  test_support::write_file(root / "plain", "a file");
  struct Case {
    std::expected<Pick, std::string> answer;
    std::optional<ProblemKind> kind;  // none: the call gives null
    std::string details;
  } cases[] = {
      {Pick(Cancelled{}), std::nullopt, ""},
      {Pick(root / "plain"), ProblemKind::export_,
       (root / "plain" / "Tide log plan.md").string() + ": Not a directory"},
      {Pick(NotAPath{"sftp://host/plans"}), ProblemKind::export_,
       "the folder picked: sftp://host/plans"},
      {std::unexpected(std::string("the portal went away")), ProblemKind::unexpected,
       "the folder window: the portal went away"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.details);
    Harness h({.picker = std::make_shared<RecordingPicker>(c.answer)});
    complete(h);
    h.service.reply(ok_answer("plan", PLAN));
    h.ok("write_plan");
    // Set to true beforehand so that a command clearing it without having saved would be caught.
    h.state().unsaved = true;
    const auto outcome = h.call("save_file", {{"keep", "plan"}});
    // Nothing was saved, so the answers are still only in memory.
    EXPECT_TRUE(h.state().unsaved);
    if (!c.kind) {
      ASSERT_TRUE(harness::ok_of(outcome));
      EXPECT_TRUE(harness::ok_of(outcome)->is_null());
      continue;
    }
    // problem_of gives a pointer, so it is checked with ASSERT before the lines below read through
    // it.
    const auto* problem = harness::problem_of(outcome);
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->kind(), *c.kind);
    if (*c.kind == ProblemKind::export_) {
      EXPECT_EQ(problem->message(),
                "I couldn't save the file there. Try again with another folder.");
    }
    EXPECT_EQ(problem->details(), c.details);
  }
  // The only entry left in the root is the file named plain, so none of the outcomes left a
  // document or a temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), {}), 1);
}

// Once a new interview has started, the old plan can't be saved, and a new one can't be asked for
// until that interview is complete too.
TEST(PlanAndNewInterview, StartingANewInterviewDropsThePlan) {
  test_support::TempDir documents;
  Harness h({.picker = std::make_shared<FixedPicker>(Pick(documents.path()))});
  complete(h);
  h.service.reply(ok_answer("plan", PLAN));
  h.ok("write_plan");
  // Starting an interview asks the service for its opening turn, so that reply has to be scripted
  // before the command is called.
  h.service.reply(
      scripted::answer(scripted::turn("Hi, I'm Orrin. What would you like to build?", "idea")));
  h.ok("start_new_interview");

  EXPECT_EQ(h.problem("save_file", {{"keep", "plan"}}).details(),
            "the file was asked for before the plan was written");
  EXPECT_EQ(h.problem("write_plan").details(),
            "the plan was asked for before the read-back was agreed");
  EXPECT_TRUE(std::filesystem::is_empty(documents.path()));
}

// A plan still on its way when a new interview starts goes to its caller, never to the new one.
TEST(PlanAndNewInterview, ALatePlanOfTheOldSessionIsNotKept) {
  // The folder is never used: save_file is refused for want of a plan before a picked path could
  // matter.
  Harness h({.picker = std::make_shared<FixedPicker>(Pick(std::filesystem::path("/nowhere")))});
  complete(h);
  auto late = ok_answer("plan", PLAN);
  // Holds the plan back for a second and a half, long enough for the new interview to start while
  // write_plan is still waiting.
  late.delay = std::chrono::milliseconds(1500);
  h.service.reply(late);
  h.service.reply(
      scripted::answer(scripted::turn("Hi, I'm Orrin. What would you like to build?", "idea")));

  // Runs in the background. The loop below waits until the service has the plan request, so that
  // it is the first request and takes the late reply; starting the interview sooner could swap the
  // two replies.
  auto writing = h.start("write_plan");
  while (h.service.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  h.ok("start_new_interview");
  // The wait has a limit because get() has none of its own and would hang on a command that never
  // ended.
  ASSERT_EQ(writing.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto written = harness::ok_of(writing.get());
  ASSERT_TRUE(written);
  EXPECT_EQ((*written)["approach"], "Keep it small.");

  EXPECT_EQ(h.problem("save_file", {{"keep", "plan"}}).details(),
            "the file was asked for before the plan was written");

  // The new interview's own plan is asked for, under its own session.
  complete(h);
  h.service.reply(ok_answer("plan", {{"approach", "New."}, {"nextSteps", {"One"}}}));
  EXPECT_EQ(h.ok("write_plan")["approach"], "New.");
  const auto bodies = h.bodies();
  ASSERT_EQ(bodies.size(), 3u);
  // The bodies are in the order sent: the old plan, the opening turn of the new interview, then
  // the new plan. The first belongs to another session than the third, while the second and third
  // share one.
  EXPECT_NE(bodies[0]["sessionId"], bodies[2]["sessionId"]);
  EXPECT_EQ(bodies[1]["sessionId"], bodies[2]["sessionId"]);
}

// The script prints each argument followed by a bar, so a file holding the URL and a single bar
// shows that the opener was given exactly one argument.
TEST(OpenWaitlist, RunsTheOpenerWithTheWaitlistUrl) {
  test_support::TempDir dir;
  const auto seen = dir / "seen";
  const auto program = test_support::write_program(
      dir.path(), "opener",
      "printf '%s|' \"$@\" > " + test_support::shell_quote(seen.string()) + "\n");
  Harness h({.waitlist = std::make_shared<preview::plan_doc::ProgramOpener>(program.string())});
  EXPECT_TRUE(h.ok("open_waitlist").is_null());
  EXPECT_EQ(test_support::read_file(seen), std::string(build::waitlist_url) + "|");

  // A program that ends with status 4 must become a problem naming both the URL and the status.
  const auto failing = test_support::write_program(dir.path(), "failing", "exit 4\n");
  Harness broken(
      {.waitlist = std::make_shared<preview::plan_doc::ProgramOpener>(failing.string())});
  EXPECT_EQ(broken.problem("open_waitlist").details(),
            std::string("opening ") + build::waitlist_url + " ended with exit status: 4");
}

}  // namespace
