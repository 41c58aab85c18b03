// The real app as a new user meets it: the local service behind it, a name and two answers
// typed on the keyboard, and what the service received.
#include <gtest/gtest.h>

#include "real_app.hpp"

namespace {

using namespace shell_test;
using namespace std::chrono_literals;

std::string prompt_of(const Recorder::Seen& seen) {
  if (!seen.body.is_object() || !seen.body.contains("messages")) return "";
  return seen.body["messages"][0].value("content", "");
}

TEST(RealApp, ANameAndTwoAnswersReachTheServiceInOrder) {
  TempHome temp;
  const auto& home = temp.path();
  const auto env = environment({{"XDG_CONFIG_HOME", (home / "config").string()},
                                {"XDG_DATA_HOME", (home / "data").string()}});

  // The local service behind the recorder.
  LocalService service(home / "service", env);
  ASSERT_TRUE(service.started()) << "the service did not start";
  Recorder recorder(service.port());
  if (!recorder.listening()) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";

  Child app({ORRIN_PREVIEW}, env);
  XScreen screen;
  ASSERT_TRUE(screen.ok());
  std::optional<unsigned long> window;
  ASSERT_TRUE(wait_for([&] { return (window = screen.window_of(app.pid())).has_value(); }));
  ASSERT_TRUE(settled(screen, *window));
  const std::string id = std::to_string(*window);
  xdotool({"windowfocus", "--sync", id});

  const std::string name = "Ada";
  const std::vector<std::string> answers = {"A recipe box for the cards my grandmother wrote",
                                            "My cousins, who all cook from those cards"};
  auto say = [&](const std::string& text, std::size_t turns) {
    xdotool({"type", "--delay", "15", text});
    xdotool({"key", "Return"});
    EXPECT_TRUE(wait_for([&] { return recorder.count("/v1/interview") >= turns; }, 60s))
        << "no turn after " << text;
    EXPECT_TRUE(settled(screen, *window));
  };
  say(name, 1);
  say(answers[0], 2);
  say(answers[1], 3);

  auto picture = screen.picture(*window);
  ASSERT_TRUE(picture.has_value());
  std::filesystem::create_directories(ARTIFACTS);
  EXPECT_TRUE(save_png(*picture, std::string(ARTIFACTS) + "/real-app-interview.png"));

  std::vector<std::string> prompts;
  for (const auto& seen : recorder.seen()) {
    if (seen.path == "/v1/interview") prompts.push_back(prompt_of(seen));
  }
  ASSERT_EQ(prompts.size(), 3u) << "each turn took one request, with no rewrite";
  for (const auto& prompt : prompts) EXPECT_NE(prompt.find(name), std::string::npos) << prompt;
  EXPECT_EQ(prompts[0].find(answers[0]), std::string::npos);
  const auto first = prompts[1].find(answers[0]);
  EXPECT_NE(first, std::string::npos) << prompts[1];
  const auto first_again = prompts[2].find(answers[0]);
  const auto second = prompts[2].find(answers[1]);
  ASSERT_NE(first_again, std::string::npos) << prompts[2];
  ASSERT_NE(second, std::string::npos) << prompts[2];
  EXPECT_LT(first_again, second);

  // The answers are unsaved, so it asks first.
  EXPECT_EQ(quit_anyway(app, std::stoul(id)), 0);
}

}  // namespace
