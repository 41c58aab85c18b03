// The whole interview in the real app, from the greeting to a saved plan, as a new user holds it:
// typed on the keyboard against the local service, the plan saved through GTK's folder chooser.
#include <gtest/gtest.h>

#include <ctime>

#include "headless/client.hpp"
#include "real_app.hpp"

namespace {

using namespace shell_test;
using namespace std::chrono_literals;
using nlohmann::json;

const std::string& NAME = INTERVIEW_NAME;
const std::vector<std::string>& ANSWERS = INTERVIEW_ANSWERS;
const std::string AGREED = "That's right.";
const std::string CHOOSER_TITLE = "Choose where to save your plan";
const std::string PLAN_FILE = "Tide log for small boats plan.md";
const std::string PLAN_FILE_AGAIN = "Tide log for small boats plan 2.md";

std::string utc_today() {
  std::time_t now = std::time(nullptr);
  std::tm day{};
  gmtime_r(&now, &day);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}

std::string stage_of(const Recorder::Seen& seen) {
  if (!seen.answer.is_object() || !seen.answer.contains("turn")) return "";
  return seen.answer["turn"].value("stage", "");
}

// The plan document of the same interview, held without a window through preview-headless
// against a service of its own with fresh data. The window's file is checked against this rather
// than against a document built here: it takes the whole path (the commands, the stored
// interview, the service's plan, the save) through code the window does not drive, so a fault
// in what the window sends or keeps shows as a difference.
std::optional<std::string> headless_plan(const std::filesystem::path& home,
                                         const std::vector<std::string>& env) {
  LocalService service(home / "headless-service", env);
  if (!service.started()) return std::nullopt;
  const auto folder = home / "headless-settings", saves = home / "headless-saves";
  std::filesystem::create_directories(saves);
  headless_client::Client app(PREVIEW_HEADLESS, {"--service", service.url(), "--folder",
                                                 folder.string(), "--pick", saves.string()});
  int id = 0;
  auto call = [&](std::string_view cmd, json args = json::object()) -> json {
    app.send(json{{"id", ++id}, {"cmd", cmd}, {"args", args}}.dump());
    auto line = app.line(60s);
    if (!line) return json();
    return json::parse(*line, nullptr, false).value("ok", json());
  };
  call("set_name", {{"name", NAME}});
  call("start_interview");
  for (const auto& answer : ANSWERS) call("send_answer", {{"text", answer}});
  if (call("send_answer", {{"text", AGREED}}).value("stage", "") != "complete") {
    return std::nullopt;
  }
  call("write_plan");
  const auto saved = call("save_file", {{"keep", "plan"}});
  app.finish();
  if (!saved.is_string()) return std::nullopt;
  return read_bytes(saved.get<std::string>());
}

TEST(WholeInterview, FromTheGreetingToAPlanSavedTwiceThroughTheFolderChooser) {
  // The chooser opens in Documents, as on a desktop that has one.
  RunningApp app({.documents = true});
  if (app.port_taken()) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";
  const auto& home = app.home();
  const auto saves = home / "saves";
  std::filesystem::create_directories(saves);
  ASSERT_TRUE(app.start());
  auto& recorder = app.recorder();
  const std::string id = app.id();

  // Reading the text selects it all, so pictures are kept before it is read.
  auto shows = [&](const std::string& wanted) { return app.shows(wanted); };
  auto interview_turns = [&] {
    std::vector<Recorder::Seen> turns;
    for (auto& seen : recorder.seen()) {
      if (seen.path == "/v1/interview") turns.push_back(seen);
    }
    return turns;
  };

  EXPECT_TRUE(app.say(NAME));
  for (const auto& answer : ANSWERS) EXPECT_TRUE(app.say(answer));
  std::size_t turns = 1 + ANSWERS.size();
  ASSERT_EQ(interview_turns().size(), turns) << "each answer took one request, with no rewrite";
  EXPECT_EQ(stage_of(interview_turns().back()), "review");

  app.keep_picture("whole-interview-read-back.png");
  ASSERT_TRUE(shows("Is the summary right?")) << app.text();
  // The read-back bar took the composer's place with the focus on "That's right".
  xdotool({"key", "Return"});
  ++turns;
  ASSERT_TRUE(wait_for([&] { return recorder.count("/v1/interview") >= turns; }, 60s));
  const auto agreed = interview_turns().back();
  EXPECT_NE(agreed.body.dump().find(AGREED), std::string::npos)
      << "the agreement went as an ordinary answer";
  EXPECT_EQ(stage_of(agreed), "complete");

  ASSERT_TRUE(wait_for([&] { return recorder.count("/v1/plan") == 1; }, 60s));
  ASSERT_TRUE(app.settle());
  app.keep_picture("whole-interview-plan.png");
  ASSERT_TRUE(shows("Orrin's approach")) << app.text();
  EXPECT_NE(app.text().find("Next steps"), std::string::npos) << app.text();

  // Each save: to "Save plan" and press it, then in the chooser type the folder's path into the
  // location entry and press Return, which chooses it.
  auto save_into = [&](const std::vector<std::string>& to_the_button,
                       const std::filesystem::path& expected) {
    std::vector<std::string> keys = {"key"};
    keys.insert(keys.end(), to_the_button.begin(), to_the_button.end());
    keys.push_back("Return");
    xdotool(keys);
    std::optional<unsigned long> chooser;
    if (!wait_for([&] { return (chooser = window_titled(CHOOSER_TITLE)).has_value(); })) {
      ADD_FAILURE() << "no folder chooser came";
      return false;
    }
    choose_folder(*chooser, saves, CHOOSER_TITLE);
    const bool written = wait_for([&] { return std::filesystem::exists(expected); });
    EXPECT_TRUE(written) << "nothing at " << expected;
    EXPECT_TRUE(wait_for([&] { return !window_titled(CHOOSER_TITLE).has_value(); }))
        << "the chooser stayed open";
    return written;
  };

  // Both documents carry the day they were made, in UTC; the headless one follows at once.
  const std::string day_before = utc_today();
  const auto first = saves / PLAN_FILE;
  // The new screen has the focus at its heading; "Save plan" is the next stop.
  ASSERT_TRUE(save_into({"Tab"}, first));
  ASSERT_TRUE(app.settle());
  app.keep_picture("whole-interview-saved.png");
  EXPECT_TRUE(shows("Saved to " + first.string() + ".")) << app.text();

  const auto expected = headless_plan(home, app.env());
  const std::string day_after = utc_today();
  ASSERT_TRUE(expected.has_value()) << "the headless interview did not save its plan";
  auto saved = read_bytes(first);
  ASSERT_TRUE(saved.has_value());
  std::string wanted = *expected;
  if (day_before != day_after) {
    // Midnight passed between the two saves: the window's may carry either day.
    const std::string line = "Orrin Preview, " + day_after + ".";
    const std::string earlier = "Orrin Preview, " + day_before + ".";
    if (saved->find(earlier) != std::string::npos && wanted.find(line) != std::string::npos) {
      wanted.replace(wanted.find(line), line.size(), earlier);
    }
  }
  const bool dated = saved->find("Orrin Preview, " + day_before + ".") != std::string::npos ||
                     saved->find("Orrin Preview, " + day_after + ".") != std::string::npos;
  EXPECT_TRUE(dated) << "not dated today in UTC:\n" << *saved;
  EXPECT_EQ(*saved, wanted);

  // Again into the same folder, from the button pressed before: a second file beside the first,
  // which stays as it was.
  const auto second = saves / PLAN_FILE_AGAIN;
  ASSERT_TRUE(save_into({}, second));
  ASSERT_TRUE(app.settle());
  app.keep_picture("whole-interview-saved-again.png");
  EXPECT_TRUE(shows("Saved to " + second.string() + ".")) << app.text();
  EXPECT_EQ(read_bytes(first), saved);
  const auto again = read_bytes(second);
  ASSERT_TRUE(again.has_value());
  // Made a moment later: equal unless midnight fell between.
  if (utc_today() == day_after && day_before == day_after) {
    EXPECT_EQ(*again, *saved);
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(saves)) ++files;
  EXPECT_EQ(files, 2u);
  EXPECT_EQ(recorder.count("/v1/plan"), 1u) << "the plan is written once";

  xdotool({"windowfocus", "--sync", id, "key", "ctrl+q"});
  EXPECT_EQ(app.app().wait(), 0);
  app.forget();
}

}  // namespace
