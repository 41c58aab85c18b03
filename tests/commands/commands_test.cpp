// The interview commands through the dispatcher, with the real state and the scripted service.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string_view>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/scripted.hpp"
#include "preview/commands/dispatch.hpp"
#include "preview/commands/registry.hpp"
#include "preview/ids/ids.hpp"
#include "preview/plan_doc/picker.hpp"
#include "preview/state/app_state.hpp"
#include "runtime/runtime.hpp"
#include "runtime/timer.hpp"
#include "support/stand_in.hpp"

namespace {

using interview::Interview;
using interview::Speaker;
using interview::Stage;
using nlohmann::json;
using preview::Outcome;
using preview::Problem;
using preview::ProblemKind;
using preview::Rejected;
using scripted::turn;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view MAC = "0123456789abcdef0123456789abcdef";

// An ID store the test steers: it can hold each lookup until let go, or fail it.
class SteeredStore final : public preview::ids::IdStore {
 public:
  // The lookup is counted before the wait, so a test that sees the count rise knows a lookup is in
  // progress and held. The wait is a coroutine sleep in 2 ms steps, and failing is read after it,
  // so a test may still choose the outcome while the lookup is held.
  runtime::Task<preview::Result<std::optional<std::string>>> find() override {
    ++lookups;
    while (held) co_await runtime::sleep(std::chrono::milliseconds(2));
    if (failing) co_return preview::fail(FAILURE);
    co_return std::optional<std::string>(MAC);
  }
  // Storing fails whatever the flags say; with find giving an ID or a failure, a test that reached
  // this would see FAILURE.
  runtime::Task<preview::Result<void>> add(std::string) override {
    co_return preview::fail(FAILURE);
  }

  // One shared value, so tests can compare the whole problem that comes out of a command with the
  // one that went in.
  inline static const Problem FAILURE = Problem::unexpected("reading the ID: the store failed");
  // Atomic because the test's thread sets and reads these while a lookup runs on the runtime's
  // threads.
  std::atomic<bool> held = false;
  std::atomic<bool> failing = false;
  std::atomic<int> lookups = 0;
};

// The seams for a test's state: a null ids means a file store in the test's own folder, and the
// picker has a fixed answer, cancelled, so no test waits for a person to choose a file.
preview::state::Seams seams_in(const std::filesystem::path& folder,
                               std::shared_ptr<preview::ids::IdStore> ids) {
  preview::state::Seams seams;
  seams.ids = ids ? std::move(ids) : std::make_shared<preview::ids::FileStore>(folder);
  seams.picker = std::make_shared<preview::plan_doc::FixedPicker>(preview::plan_doc::Cancelled{});
  return seams;
}

// Null unless the outcome is a Problem. The pointer leads into the outcome, so the outcome must be
// a named variable that outlives it, not the temporary a call returns.
const Problem* problem_of(const Outcome& outcome) {
  return std::get_if<Problem>(&outcome);
}
// Empty for a Problem or a Rejected. The copy into plain json sorts the members, so comparisons
// made through it ignore their order; a test of the order has to read the ordered_json itself.
std::optional<json> ok_of(const Outcome& outcome) {
  auto* ok = std::get_if<nlohmann::ordered_json>(&outcome);
  if (!ok) return std::nullopt;
  return json(*ok);
}

// Runs commands through the real dispatcher against a state, a scripted service and a folder made
// afresh for the test. Tests drive it from their own thread with start, call and ok, and look at
// or set up the state behind the commands through the helpers below, which take the same locks.
class Commands : public ::testing::Test {
 protected:
  // An empty URL stands for the scripted service's own, and a null store for the file store in the
  // folder.
  explicit Commands(std::string service_url = "", std::shared_ptr<SteeredStore> steered = nullptr)
      : url_(std::move(service_url)), steered_(std::move(steered)) {}

  // Starts a call; the future settles with its outcome. A second settle fails the test.
  std::future<Outcome> start(const std::string& name, json args = json::object(),
                             std::function<void()> on_settle = {}) {
    // Shared with the callback, which can run after start has returned.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto settled = std::make_shared<std::atomic<int>>(0);
    auto future = promise->get_future();
    dispatch(name, args, nullptr, [promise, settled, on_settle](Outcome outcome) {
      // Runs before the future is made ready, so what it records is there for a test that has
      // waited on the future.
      if (on_settle) on_settle();
      // fetch_add gives the count before this settle: 0 for the first, which fills the promise. A
      // later one is reported here, because setting a promise twice would throw on whichever
      // thread settled the call.
      if (settled->fetch_add(1) == 0) {
        promise->set_value(std::move(outcome));
      } else {
        ADD_FAILURE() << "a call settled twice";
      }
    });
    return future;
  }
  Outcome call(const std::string& name, json args = json::object()) {
    auto future = start(name, std::move(args));
    // A call that hangs becomes a named failure after 30 seconds instead of blocking the test run.
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << name << " never settled";
      return Rejected{"never settled"};
    }
    return future.get();
  }
  // For calls expected to succeed. A problem or rejection is recorded as a failure with its text,
  // and the caller gets a null json, so the test carries on to its next check.
  json ok(const std::string& name, json args = json::object()) {
    Outcome outcome = call(name, std::move(args));
    if (auto* problem = problem_of(outcome)) ADD_FAILURE() << name << ": " << problem->details();
    if (auto* rejected = std::get_if<Rejected>(&outcome)) ADD_FAILURE() << rejected->text;
    return ok_of(outcome).value_or(json());
  }

  Interview snapshot() {
    // The lambda captures nothing and takes the state as a parameter: a coroutine's frame keeps
    // its parameters, but not the captures of the lambda it came from. The interview is copied out
    // while the lock is held, so a snapshot waits for whoever holds it.
    return runtime::block_on(runtime, [](preview::state::AppState& s) -> runtime::Task<Interview> {
      auto held = co_await s.interview.lock();
      co_return *held;
    }(state));
  }
  template <class Change>
  void change(Change change) {
    // The change is moved into the coroutine as a parameter and applied under the interview's
    // lock, so it cannot mix with a command that holds that lock.
    runtime::block_on(runtime, [](preview::state::AppState& s, Change c) -> runtime::Task<void> {
      auto held = co_await s.interview.lock();
      c(*held);
    }(state, std::move(change)));
  }
  void keep_plan() {
    runtime::block_on(runtime, [](preview::state::AppState& s) -> runtime::Task<void> {
      auto plan = co_await s.plan.lock();
      // Puts a plan in place without asking the service for one. The second argument is the
      // holder's own interview value, read under the same lock.
      plan->keep({"an approach", {"a step"}}, plan->interview);
    }(state));
  }
  bool plan_kept() {
    return runtime::block_on(runtime, [](preview::state::AppState& s) -> runtime::Task<bool> {
      auto plan = co_await s.plan.lock();
      co_return plan->plan.has_value();
    }(state));
  }
  std::optional<std::string> kept_session_id() {
    return runtime::block_on(
        runtime, [](preview::state::AppState& s) -> runtime::Task<std::optional<std::string>> {
          // The guard is a temporary that lives to the end of this statement, so the value is
          // copied out before the lock is let go.
          co_return *co_await s.session_id.lock();
        }(state));
  }
  std::optional<std::string> kept_preview_id() {
    return runtime::block_on(
        runtime, [](preview::state::AppState& s) -> runtime::Task<std::optional<std::string>> {
          co_return *co_await s.preview_id.lock();
        }(state));
  }
  // Empties the ID kept in memory, so that the next command needing one has to go to the store
  // again.
  void forget_preview_id() {
    runtime::block_on(runtime, [](preview::state::AppState& s) -> runtime::Task<void> {
      (co_await s.preview_id.lock())->reset();
    }(state));
  }
  // One entry per request, in the order of service.requests(); a body without a sessionId makes
  // at() throw and so fails the test.
  std::vector<std::string> session_ids() const {
    std::vector<std::string> out;
    for (const auto& request : service.requests()) {
      out.push_back(json::parse(request.body).at("sessionId"));
    }
    return out;
  }

  // The order of these members matters. The state's initialiser reads url_, service, folder and
  // steered_, so they come first. Destruction runs backwards: dispatch goes, then the runtime, and
  // only then the state and the service that commands on the runtime use.
  test_support::TempDir folder;
  test_support::TestServer service;
  std::string url_;
  std::shared_ptr<SteeredStore> steered_;
  preview::state::AppState state{url_.empty() ? service.base() : url_,
                                 seams_in(folder.path(), steered_)};
  // More than one thread, so that calls started together can really overlap.
  runtime::Runtime runtime{4};
  preview::Dispatch dispatch = preview::commands::make_dispatch(state, runtime);
};

const interview::Turn OPENING = turn("Hi, I'm Orrin. What would you like to build?", "idea");
// Ends in a full stop, so after OPENING's question it is not a second question in a row; the tests
// count on one request for this turn.
const interview::Turn NEXT = turn("A tide log, noted. I'll ask who it's for next.");

TEST(Registry, ListsTheCommandsAndChecksTheirArguments) {
  std::vector<std::string_view> names;
  for (const auto& command : preview::commands::command_list()) names.push_back(command.name);
  // ElementsAre also fixes the order and the number, so a command added, dropped or moved has to
  // be changed here too.
  EXPECT_THAT(
      names, ElementsAre("set_name", "start_interview", "start_new_interview", "send_answer",
                         "write_plan", "save_file", "open_waitlist", "take_picture", "drop_picture",
                         "send_feedback", "report_setting", "set_report_setting", "pending_crash",
                         "send_report", "current_interview", "copy_document"));

  struct Case {
    std::string_view command;
    json args;
    bool accepted;
  };
  // The rows cover a name that may be empty but not null, members beyond the known ones being let
  // through, and choices matched by exact case ("plan" but not "Plan"). In send_report, code and
  // crashTime may be null, but a missing crashTime is refused.
  const Case cases[] = {
      {"set_name", {{"name", ""}}, true},
      {"set_name", {{"name", nullptr}}, false},
      {"send_answer", json::object(), false},
      {"send_answer", {{"text", 5}}, false},
      {"start_interview", json::array(), true},  // no arguments: whatever it is given
      {"write_plan", {{"extra", 1}}, true},
      {"current_interview", json::array(), true},
      {"save_file", {{"keep", "plan"}}, true},
      {"save_file", {{"keep", "conversation"}}, true},
      {"save_file", {{"keep", "pdf"}}, false},
      {"save_file", {{"keep", "Plan"}}, false},
      {"copy_document", {{"keep", "conversation"}}, true},
      {"copy_document", {{"keep", "pdf"}}, false},
      {"copy_document", json::object(), false},
      {"send_feedback", {{"kind", "broke"}, {"text", "x"}, {"picture", false}}, true},
      {"send_feedback", {{"kind", "broke"}, {"text", "x"}, {"picture", "yes"}}, false},
      {"send_feedback", {{"kind", "angry"}, {"text", "x"}, {"picture", true}}, false},
      {"set_report_setting", {{"setting", "off"}}, true},
      {"set_report_setting", {{"setting", "never"}}, false},
      {"send_report",
       {{"event", "plan-http"}, {"code", nullptr}, {"picture", false}, {"crashTime", nullptr}},
       true},
      {"send_report",
       {{"event", "crash"}, {"code", "x"}, {"picture", true}, {"crashTime", "2026-01-01"}},
       true},
      {"send_report", {{"event", "crash"}, {"code", nullptr}, {"picture", false}}, false},
      {"send_report",
       {{"event", "oops"}, {"code", nullptr}, {"picture", false}, {"crashTime", nullptr}},
       false},
      {"send_report",
       {{"event", "crash"}, {"code", 3}, {"picture", false}, {"crashTime", nullptr}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    // Held in a local so that the iterator found in it stays usable for the rest of the round.
    const auto list = preview::commands::command_list();
    auto command = std::ranges::find(list, c.command, &preview::call::Command::name);
    ASSERT_NE(command, list.end());
    auto read = preview::call::read_args(command->name, command->args, c.args);
    EXPECT_EQ(read.has_value(), c.accepted);
    if (!read) {
      // A refusal has to name the command it is about.
      EXPECT_THAT(read.error(), HasSubstr(std::string(c.command)));
    }
  }
}

// Two states refuse an answer, not yet started and already complete, and both must leave the
// transcript as it was and send nothing.
TEST_F(Commands, AnswersBeforeTheStartAndAfterTheEndAreRefused) {
  Outcome early = call("send_answer", {{"text", "hello"}});
  ASSERT_NE(problem_of(early), nullptr);
  EXPECT_EQ(problem_of(early)->kind(), ProblemKind::unexpected);
  EXPECT_EQ(problem_of(early)->message(),
            "Something unexpected came back, so I've stopped there rather than guess. Try again. "
            "If it keeps happening, the details below will help whoever looks at it.");
  EXPECT_EQ(problem_of(early)->details(), "an answer arrived before the interview started");
  EXPECT_TRUE(snapshot().transcript.empty());

  service.reply(scripted::answer(OPENING));
  ok("start_interview");
  // The stage is set by hand, which saves scripting a whole interview up to its end.
  change([](Interview& interview) { interview.stage = Stage::complete; });
  const Interview before = snapshot();

  Outcome late = call("send_answer", {{"text", "one more thing"}});
  ASSERT_NE(problem_of(late), nullptr);
  EXPECT_EQ(problem_of(late)->details(), "the interview is already finished");
  EXPECT_EQ(snapshot().transcript, before.transcript);
  // The one request is the opening turn's; neither refused answer reached the service.
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(Commands, BridgeRejectionsComeBeforeAnyWork) {
  service.reply(scripted::answer(OPENING));
  ok("start_interview");
  const Interview before = snapshot();

  struct Case {
    std::string name;
    json args;
    std::vector<std::string> named;
  };
  // Each row lists the words its rejection must contain: the command's name and, where text is
  // missing or null, that argument too. "Send_Answer" shows that command names are matched by
  // exact case.
  const Case cases[] = {
      {"send_answer", json::object(), {"send_answer", "text"}},
      {"send_answer", {{"text", nullptr}}, {"send_answer", "text"}},
      {"save_file", {{"keep", "pdf"}}, {"save_file"}},
      {"Send_Answer", {{"text", "hi"}}, {"Send_Answer"}},
      {"no_such_thing", json::object(), {"no_such_thing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = call(c.name, c.args);
    auto* rejected = std::get_if<Rejected>(&outcome);
    ASSERT_NE(rejected, nullptr);
    for (const auto& word : c.named) EXPECT_THAT(rejected->text, HasSubstr(word));
  }
  EXPECT_EQ(snapshot().transcript, before.transcript);
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(Commands, SetNameTidiesReplacesAndRefusesLongNames) {
  // Space at both ends goes, and the run of spaces and a tab inside becomes one space.
  EXPECT_EQ(ok("set_name", {{"name", "  Ada \t  Lovelace  "}}), "Ada Lovelace");
  EXPECT_EQ(snapshot().name, "Ada Lovelace");

  const std::string forty(40, 'x');
  // The limit lies between 40 and 41 characters: 41 is refused with the count in the details and
  // the earlier name stays, while 40 is taken below.
  Outcome too_long = call("set_name", {{"name", forty + "y"}});
  ASSERT_NE(problem_of(too_long), nullptr);
  EXPECT_EQ(problem_of(too_long)->kind(), ProblemKind::settings);
  EXPECT_EQ(problem_of(too_long)->details(), "41 letters");
  EXPECT_EQ(snapshot().name, "Ada Lovelace");

  EXPECT_EQ(ok("set_name", {{"name", forty}}), forty);
  // A name of nothing but spaces clears the one that was set, and the answer is null rather than
  // an empty string.
  EXPECT_EQ(ok("set_name", {{"name", "   "}}), json(nullptr));
  EXPECT_EQ(snapshot().name, std::nullopt);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(Commands, TwoAnswersAtOnceBecomeTwoConsecutiveTurns) {
  service.reply(scripted::answer(OPENING));
  ok("start_interview");
  test_support::CannedReply slow = scripted::answer(NEXT);
  // Keeps the first turn waiting long enough for the second answer to arrive while it is under
  // way.
  slow.delay = std::chrono::milliseconds(300);
  service.reply(slow);
  service.reply(scripted::answer(turn("Weekend sailors, noted. I'll ask why next.")));

  auto first = start("send_answer", {{"text", "A tide log."}});
  auto second = start("send_answer", {{"text", "For weekend sailors."}});
  ASSERT_EQ(first.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  ASSERT_EQ(second.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  ASSERT_TRUE(ok_of(first.get()));
  ASSERT_TRUE(ok_of(second.get()));

  const Interview after = snapshot();
  // The opening, then two pairs of an answer and its reply: 1 + 2 * 2 = 5. Had the turns mixed,
  // two answers would stand side by side and the speakers would not alternate.
  ASSERT_EQ(after.transcript.size(), 5u);
  for (std::size_t i = 0; i < after.transcript.size(); ++i) {
    EXPECT_EQ(after.transcript[i].speaker, i % 2 == 0 ? Speaker::Orrin : Speaker::Person);
  }
  // The later turn was asked for on the interview the earlier one had left.
  const auto prompts = scripted::prompts(service);
  ASSERT_EQ(prompts.size(), 3u);
  // Which of the two calls goes first is not fixed, so the checks take the texts from the
  // transcript instead of assuming "A tide log." won.
  EXPECT_THAT(prompts[2], HasSubstr(after.transcript[1].text));
  EXPECT_THAT(prompts[2], HasSubstr(after.transcript[2].text));
  // The first turn's prompt must not hold the other answer, which would mean it was added before
  // that turn had ended.
  EXPECT_THAT(prompts[1], Not(HasSubstr(after.transcript[3].text)));
}

TEST_F(Commands, SetNameReturnsOnlyAfterARunningTurn) {
  service.reply(scripted::answer(OPENING));
  ok("start_interview");
  // A British draft, so the turn makes a second request after the slow first one.
  test_support::CannedReply slow = scripted::answer(turn("Brilliant. Who is it for?", "audience"));
  // The window in which set_name is called: the turn's first request is out and its rewrite has
  // not yet been asked for.
  slow.delay = std::chrono::milliseconds(400);
  service.reply(slow);
  service.reply(scripted::answer(turn("Great. Who is it for?", "audience")));

  auto answer = start("send_answer", {{"text", "A tide log."}});
  while (service.requests().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Read when set_name settles, not when the test gets round to looking. By then the opening, the
  // draft and the rewrite must have been requested, which makes 3; a set_name that slipped into
  // the middle of the turn would see 2.
  std::atomic<std::size_t> requests_when_named = 0;
  auto named = start("set_name", {{"name", "Ada"}},
                     [&] { requests_when_named = service.requests().size(); });

  ASSERT_EQ(named.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(ok_of(named.get()), json("Ada"));
  EXPECT_EQ(requests_when_named, 3u);
  ASSERT_TRUE(ok_of(answer.get()));
  // The turn's rewrite still saw the interview without the name.
  EXPECT_THAT(scripted::prompt_of(service.requests().at(2)), Not(HasSubstr("Ada")));
  EXPECT_EQ(snapshot().name, "Ada");
}

TEST_F(Commands, StartInterviewTwiceKeepsTheSessionAndTheName) {
  ok("set_name", {{"name", "Ada"}});
  // Answers whatever request has no reply queued for it, here all three.
  service.otherwise(scripted::answer(OPENING));
  ok("start_interview");
  ok("send_answer", {{"text", "A tide log."}});
  const json again = ok("start_interview");

  EXPECT_EQ(again.at("reply"), OPENING.reply);
  const Interview after = snapshot();
  // Only the new opening is left: the second start cleared the first interview's turns but not the
  // name.
  EXPECT_EQ(after.transcript.size(), 1u);
  EXPECT_EQ(after.name, "Ada");
  EXPECT_TRUE(after.started);
  const auto ids = session_ids();
  ASSERT_EQ(ids.size(), 3u);
  // Requests 0 and 2 are the two openings, with the answer's request between them. The session
  // carries over, and the equal prompts below show that nothing of the earlier conversation does.
  EXPECT_EQ(ids[0], ids[2]);
  EXPECT_TRUE(preview::ids::is_id(ids[0]));
  EXPECT_EQ(scripted::prompt_of(service.requests().at(2)),
            scripted::prompt_of(service.requests().at(0)));
}

TEST_F(Commands, StartNewInterviewMakesANewSessionAndDropsThePlanBeforeItsOpeningTurn) {
  service.reply(scripted::answer(OPENING));
  ok("start_interview");
  keep_plan();
  test_support::CannedReply slow = scripted::answer(OPENING);
  // Holds the opening turn open, so the test can look at the state while the service has not
  // answered yet.
  slow.delay = std::chrono::milliseconds(300);
  service.reply(slow);

  auto opening = start("start_new_interview");
  while (service.requests().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(plan_kept());  // while the opening turn waits for the service
  ASSERT_EQ(opening.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const std::optional<json> opened = ok_of(opening.get());

  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->at("reply"), OPENING.reply);
  const auto ids = session_ids();
  ASSERT_EQ(ids.size(), 2u);
  // A new interview gets a new session ID, while the computer's ID, compared below, stays the
  // same.
  EXPECT_NE(ids[0], ids[1]);
  const auto macs = std::pair{json::parse(service.requests().at(0).body).at("macId"),
                              json::parse(service.requests().at(1).body).at("macId")};
  EXPECT_EQ(macs.first, macs.second);
  EXPECT_FALSE(plan_kept());
}

TEST_F(Commands, CurrentInterviewAnswersTheInterviewAsItStandsAfterATurnUnderWay) {
  // Before anything has happened there is still a full answer, with null for what does not exist
  // yet and saved true, as there is nothing to lose.
  const json before = ok("current_interview");
  EXPECT_EQ(before, json({{"started", false},
                          {"name", nullptr},
                          {"transcript", json::array()},
                          {"turn", nullptr},
                          {"stage", "interviewing"},
                          {"plan", nullptr},
                          {"saved", true}}));

  ok("set_name", {{"name", "Ada"}});
  service.reply(scripted::answer(OPENING));
  ok("start_interview");
  // An opening by itself does not count as unsaved work; the person's first answer does, as the
  // checks after the turn show.
  EXPECT_FALSE(state.unsaved) << "no answer yet";
  test_support::CannedReply slow = scripted::answer(NEXT);
  slow.delay = std::chrono::milliseconds(300);
  service.reply(slow);
  auto answer = start("send_answer", {{"text", "A tide log."}});
  while (service.requests().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Asked while the turn waits for the service: answered once it has ended, with its reply.
  const json now = ok("current_interview");
  // The answer call may settle a moment after current_interview does, so it is waited for before
  // the state is looked at directly.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(now.at("name"), "Ada");
  EXPECT_EQ(now.at("started"), true);
  EXPECT_EQ(now.at("transcript"), json::array({{{"from", "orrin"}, {"text", OPENING.reply}},
                                               {{"from", "you"}, {"text", "A tide log."}},
                                               {{"from", "orrin"}, {"text", NEXT.reply}}}));
  EXPECT_EQ(now.at("turn"), json(interview::to_json(NEXT)));
  EXPECT_EQ(now.at("stage"), "interviewing");
  EXPECT_EQ(now.at("saved"), false);
  EXPECT_TRUE(state.unsaved);

  keep_plan();
  EXPECT_EQ(ok("current_interview").at("plan"),
            json({{"approach", "an approach"}, {"nextSteps", {"a step"}}}));
  // Nothing of it was written to the app's folder.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    // The walk also yields folders, which cannot be read as files.
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(bytes.find("A tide log."), std::string::npos) << entry.path();
  }
}

TEST_F(Commands, TurnObjectKeepsItsMembersInOrder) {
  service.reply(scripted::answer(OPENING));
  Outcome outcome = call("start_interview");
  // Reads the ordered_json itself, because ok_of would sort the members and hide a wrong order.
  auto* result = std::get_if<nlohmann::ordered_json>(&outcome);
  ASSERT_NE(result, nullptr);
  std::vector<std::string> keys;
  for (const auto& [key, value] : result->items()) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("reply", "summary", "suggestions", "stage", "asks"));
  EXPECT_EQ(result->at("stage"), "interviewing");
}

TEST_F(Commands, AFailedAnswerIsTakenOffAndCanBeSentAgain) {
  service.reply(scripted::answer(OPENING));
  ok("start_interview");
  const Interview before = snapshot();
  service.reply(scripted::refused());
  service.reply(scripted::answer(NEXT));

  Outcome failed = call("send_answer", {{"text", "A tide log."}});
  ASSERT_NE(problem_of(failed), nullptr);
  EXPECT_EQ(problem_of(failed)->kind(), ProblemKind::tool_said);
  // The answer was taken off again, so the person can resend it without it standing in the
  // transcript twice.
  EXPECT_EQ(snapshot().transcript, before.transcript);

  ok("send_answer", {{"text", "A tide log."}});
  const auto prompts = scripted::prompts(service);
  ASSERT_EQ(prompts.size(), 3u);
  // The resent answer gives the same prompt as the failed one, so the failure left nothing behind
  // that the service would see.
  EXPECT_EQ(prompts[2], prompts[1]);
  EXPECT_EQ(snapshot().transcript.size(), 3u);
}

TEST_F(Commands, AFailedOpeningLeavesTheInterviewStartedAndEmpty) {
  service.otherwise(scripted::answer(OPENING));
  ok("start_interview");
  ok("send_answer", {{"text", "A tide log."}});
  // A queued reply goes before the standing one, so this refusal meets the next request and the
  // start after it succeeds again.
  service.reply(scripted::refused());

  Outcome failed = call("start_interview");

  ASSERT_NE(problem_of(failed), nullptr);
  const Interview after = snapshot();
  // The restart clears the interview before it asks for the opening, and a refused opening does
  // not bring the old one back. What remains is a started interview with no turns, which a further
  // start_interview can fill.
  EXPECT_TRUE(after.started);
  EXPECT_TRUE(after.transcript.empty());
  EXPECT_TRUE(after.asked.empty());
  EXPECT_TRUE(after.suggestions.empty());
  EXPECT_EQ(after.summary, interview::Summary{});
  EXPECT_EQ(after.stage, Stage::interviewing);

  ok("start_interview");
  EXPECT_EQ(snapshot().transcript.size(), 1u);
}

// An answer longer than the page lets through is refused before anything is sent or kept;
// the limit counts characters, not bytes.
TEST_F(Commands, AnAnswerOverTheLimitIsRefusedAndNothingChanges) {
  service.reply(scripted::answer(OPENING));
  service.reply(scripted::answer(NEXT));
  ok("start_interview");
  std::string longest;
  // Each of these characters takes two bytes, so the text is 4000 characters but 8000 bytes; a
  // limit counted in bytes would refuse the last call of this test.
  for (int i = 0; i < 4000; ++i) longest += "\u00e9";
  const Interview before = snapshot();
  Outcome refused = call("send_answer", {{"text", longest + "e"}});
  ASSERT_NE(problem_of(refused), nullptr);
  EXPECT_EQ(*problem_of(refused),
            Problem::unexpected("the answer is longer than 4000 characters: 4001 characters"));
  EXPECT_EQ(snapshot().transcript, before.transcript);
  EXPECT_EQ(service.requests().size(), 1u);
  // Exactly 4000 characters pass. The reply queued at the top is still there, as the refused call
  // used none.
  EXPECT_EQ(ok("send_answer", {{"text", longest}}).at("reply"), NEXT.reply);
}

// State of its own with the given seams, for the tests of failing ID sources.
struct OwnState {
  // The usual seams are made first and adjust changes what the test needs before the state takes
  // them. State and dispatch are filled in here, in the body, so both are empty until then. The
  // runtime is declared after the state and so is destroyed before it.
  explicit OwnState(std::function<void(preview::state::Seams&)> adjust) {
    auto seams = seams_in(folder.path(), nullptr);
    adjust(seams);
    state = std::make_unique<preview::state::AppState>(service.base(), std::move(seams));
    dispatch = preview::commands::make_dispatch(*state, runtime);
  }
  Outcome call(const std::string& name, json args = json::object()) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    dispatch(name, args, nullptr, [promise](Outcome outcome) { promise->set_value(outcome); });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
      return Rejected{"never settled"};
    return future.get();
  }
  test_support::TempDir folder;
  test_support::TestServer service;
  std::unique_ptr<preview::state::AppState> state;
  runtime::Runtime runtime{2};
  preview::Dispatch dispatch;
};

TEST(SessionIdSource, AFailingSourceIsTheExactProblemAndNothingIsSent) {
  // /dev/null ends at once, hence "after 0 bytes". The details name /dev/urandom all the same: the
  // wording does not follow the seam.
  OwnState own([](preview::state::Seams& seams) { seams.random_source = "/dev/null"; });
  for (const auto& [name, args] : {std::pair{"start_interview", json::object()},
                                   std::pair{"start_new_interview", json::object()}}) {
    SCOPED_TRACE(name);
    Outcome outcome = own.call(name, args);
    ASSERT_NE(problem_of(outcome), nullptr);
    EXPECT_EQ(*problem_of(outcome),
              Problem(ProblemKind::unexpected, preview::GENERAL_MESSAGE,
                      "reading /dev/urandom: the source ended after 0 bytes"));
  }
  EXPECT_TRUE(own.service.requests().empty());
}

// A settings folder that cannot be written (a read-only or missing home): the interview goes on
// under one ID all run long, and the next problem's details say why, once.
TEST(UnkeptPreviewId, TheInterviewGoesOnAndTheNextProblemSaysSoOnce) {
  test_support::TempDir blocked;
  test_support::write_file(blocked / "plain-file", "");
  OwnState own([&](preview::state::Seams& seams) {
    // The store's folder would lie beneath a plain file, so it cannot be created whatever rights
    // the test runs with; the system's reason is "Not a directory".
    seams.ids = std::make_shared<preview::ids::FileStore>(blocked / "plain-file" / "inner");
  });
  own.service.reply(scripted::answer(OPENING));
  // After the one good opening, all further requests fail, which gives the note about the ID two
  // problems in a row to appear in.
  own.service.otherwise({500, R"({"status":"error","message":"the model is down"})"});
  ASSERT_TRUE(ok_of(own.call("start_interview")));

  const std::string details = "the server answered 500: the model is down";
  Outcome first = own.call("send_answer", {{"text", "A tide log."}});
  ASSERT_NE(problem_of(first), nullptr);
  EXPECT_EQ(problem_of(first)->details(),
            details +
                "\n\nthis computer's preview ID couldn't be kept, so this run uses one of its own "
                "(nothing to do about it): saving this computer's preview ID: Not a directory");
  Outcome second = own.call("send_answer", {{"text", "A tide log."}});
  ASSERT_NE(problem_of(second), nullptr);
  // The note is gone the second time: it was told with the first problem and is not repeated.
  EXPECT_EQ(problem_of(second)->details(), details);

  const auto requests = own.service.requests();
  ASSERT_EQ(requests.size(), 3u);
  // The ID was never stored, yet all three requests must carry the same one, so it is made once
  // and kept in memory.
  const std::string mac = json::parse(requests[0].body).at("macId");
  EXPECT_TRUE(preview::ids::is_id(mac));
  for (const auto& request : requests) EXPECT_EQ(json::parse(request.body).at("macId"), mac);
}

// A state whose URL is refused, so that it holds a Problem where its server would be. The scripted
// service still runs but is not the one the state was given.
class RefusedServer : public Commands {
 protected:
  RefusedServer() : Commands("http://example.com/") {}
};

TEST_F(RefusedServer, ServerProblemIsCopiedIntoEveryServiceCommand) {
  // A plan, and on the next line a session, are put in place first, so that the checks at the end
  // can tell dropped from never there.
  keep_plan();
  (void)runtime::block_on(runtime, preview::state::session_id_of(state));
  const Problem kept = state.server().error();
  EXPECT_THAT(kept.details(), HasSubstr("http://example.com"));
  // send_answer gets the server's problem although no interview has started, so the server is
  // looked at before the interview.
  for (const auto& [name, args] : {std::pair{"start_interview", json::object()},
                                   std::pair{"start_new_interview", json::object()},
                                   std::pair{"send_answer", json{{"text", "hi"}}}}) {
    SCOPED_TRACE(name);
    Outcome outcome = call(name, args);
    ASSERT_NE(problem_of(outcome), nullptr);
    EXPECT_EQ(*problem_of(outcome), kept);
  }
  // The server is looked at before the preview ID, so no ID was looked up or stored.
  EXPECT_FALSE(std::filesystem::exists(folder / "mac-id"));
  EXPECT_EQ(kept_preview_id(), std::nullopt);
  // start_new_interview dropped the session and the plan before it looked at the server.
  EXPECT_EQ(kept_session_id(), std::nullopt);
  EXPECT_FALSE(plan_kept());
  EXPECT_EQ(ok("set_name", {{"name", "Ada"}}), "Ada");
  // Arguments are checked before the server too: without its text the call is rejected instead of
  // answering with the server's problem.
  const Outcome unread = call("send_answer");
  EXPECT_TRUE(std::holds_alternative<Rejected>(unread));
  EXPECT_FALSE(snapshot().started);
}

class SteeredIds : public Commands {
 protected:
  // The base class keeps the store in steered_ and hands the same one to the state, so what a test
  // sets through ids() acts on the lookups the commands make.
  SteeredIds() : Commands("", std::make_shared<SteeredStore>()) {}
  SteeredStore& ids() { return *steered_; }
};

// Another command must get through while a turn waits for its ID, which shows that the interview's
// lock is not held during the lookup.
TEST_F(SteeredIds, ASlowIdLookupDoesNotHoldTheInterview) {
  service.otherwise(scripted::answer(NEXT));
  for (const auto& [name, args] : {std::pair{"start_interview", json::object()},
                                   std::pair{"send_answer", json{{"text", "A tide log."}}}}) {
    SCOPED_TRACE(name);
    // The first round leaves an ID in memory; without this the second would make no lookup, and
    // the loop waiting for one would not end.
    forget_preview_id();
    const int before = ids().lookups;
    ids().held = true;
    auto turn = start(name, args);
    while (ids().lookups == before) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    auto named = start("set_name", {{"name", "Ada"}});
    // Both results are only noted here and checked after the lookup is let go, so a failed check
    // cannot leave the turn held for good.
    const auto named_status = named.wait_for(std::chrono::seconds(5));
    const auto turn_status = turn.wait_for(std::chrono::seconds(0));
    ids().held = false;

    EXPECT_EQ(named_status, std::future_status::ready);
    // A wait of zero seconds that times out means the turn was still waiting for its ID when the
    // name was set.
    EXPECT_EQ(turn_status, std::future_status::timeout);
    ASSERT_EQ(turn.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(ok_of(turn.get()));
    // If set_name was late, it is waited for here so that it does not run on into the next round.
    if (named_status == std::future_status::timeout) named.wait();
  }
}

TEST_F(SteeredIds, WithoutAPreviewIdNoTurnIsTakenAndTheInterviewIsKept) {
  // The interview is written by hand, so that there is something to lose without any turn having
  // been taken.
  change([](Interview& interview) {
    interview.started = true;
    interview.transcript = {{Speaker::Orrin, OPENING.reply}};
    interview.asked = {"idea"};
  });
  keep_plan();
  (void)runtime::block_on(runtime, preview::state::session_id_of(state));
  // Set after the session ID has been made and kept, so the failure concerns the lookup of the
  // computer's ID alone.
  ids().failing = true;
  const Interview before = snapshot();

  for (const auto& [name, args] : {std::pair{"send_answer", json{{"text", "A tide log."}}},
                                   std::pair{"start_interview", json::object()}}) {
    SCOPED_TRACE(name);
    Outcome outcome = call(name, args);
    ASSERT_NE(problem_of(outcome), nullptr);
    EXPECT_EQ(*problem_of(outcome), SteeredStore::FAILURE);
    EXPECT_EQ(snapshot().transcript, before.transcript);
    EXPECT_EQ(snapshot().asked, before.asked);
    // These two commands look for the ID before they change anything, so the session and the plan
    // outlive the failure.
    EXPECT_NE(kept_session_id(), std::nullopt);
    EXPECT_TRUE(plan_kept());
  }

  Outcome renewed = call("start_new_interview");
  ASSERT_NE(problem_of(renewed), nullptr);
  EXPECT_EQ(*problem_of(renewed), SteeredStore::FAILURE);
  // start_new_interview goes further than the other two before it fails: the session and the plan
  // are gone, but the transcript is still the old one.
  EXPECT_EQ(snapshot().transcript, before.transcript);
  // Dropped before the ID was looked for.
  EXPECT_EQ(kept_session_id(), std::nullopt);
  EXPECT_FALSE(plan_kept());
  EXPECT_TRUE(service.requests().empty());
  // A failed lookup leaves no ID in memory, and no substitute is made up for it.
  EXPECT_EQ(kept_preview_id(), std::nullopt);
}

}  // namespace
