// The real app as a new user meets it: the local service behind it, a name and two answers
// typed on the keyboard, and what the service received.
#include <gtest/gtest.h>

#include "real_app.hpp"

namespace {

using namespace shell_test;
using namespace std::chrono_literals;

TEST(RealApp, ANameAndTwoAnswersReachTheServiceInOrder) {
  RunningApp app;
  if (app.port_taken()) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";
  ASSERT_TRUE(app.start());

  const std::string name = "Ada";
  const std::vector<std::string> answers = {"A recipe box for the cards my grandmother wrote",
                                            "My cousins, who all cook from those cards"};
  EXPECT_TRUE(app.say(name));
  EXPECT_TRUE(app.say(answers[0]));
  EXPECT_TRUE(app.say(answers[1]));
  app.keep_picture("real-app-interview.png");

  std::vector<std::string> prompts;
  for (const auto& seen : app.recorder().seen()) {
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
  EXPECT_EQ(app.quit(), 0);
}

}  // namespace
