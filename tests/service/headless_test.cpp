// The app end to end without a window: preview-headless's commands against the service binary.
#include <signal.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "headless/client.hpp"
#include "service_process.hpp"
#include "support/stand_in.hpp"

namespace service_test {
namespace {

using nlohmann::json;

// Drives the preview-headless program over its JSON lines, with the real service behind it, from
// the name to a plan saved on disk.
TEST(ServiceHeadless, AnInterviewThroughTheCommandsEndsCompleteAndSavesItsPlan) {
  test_support::TempDir data, folder, saves;
  // The service starts first because its URL goes on the client's command line. The temporary
  // folders are declared before both processes, so they are removed after both are gone.
  ServiceProcess service({"--data", data.path().string()});
  headless_client::Client app(
      HEADLESS_PATH, {"--service", service.url(), "--folder", folder.path().string(), "--pick",
                      saves.path().string()});
  int id = 0;
  // Sends one command and waits up to 60 seconds for its line. The rising id ties an answer to its
  // command, so a late or extra line shows up as a mismatch.
  const auto call = [&](std::string_view cmd, json args = json::object()) {
    app.send(json{{"id", ++id}, {"cmd", cmd}, {"args", args}}.dump());
    const auto line = app.line(std::chrono::seconds(60));
    EXPECT_TRUE(line) << cmd;
    const auto answer = line ? json::parse(*line) : json();
    EXPECT_EQ(answer.value("id", 0), id) << *line;
    EXPECT_TRUE(answer.contains("ok")) << *line;
    return answer.value("ok", json());
  };

  EXPECT_EQ(call("set_name", {{"name", "Ada"}}), "Ada");
  const auto opening = call("start_interview");
  EXPECT_TRUE(opening["reply"].get<std::string>().starts_with("Hi Ada, I'm Orrin.")) << opening;
  for (const auto* answer :
       {"A tide log for small boats", "Sailors who race on weekends", "Paper logs get wet",
        "Calm and clear, easy with cold hands", "Phones, working offline",
        "I can log a whole race and read it back", "No, that's all."}) {
    // The result is dropped here; call() itself still checks that each turn came back ok.
    call("send_answer", {{"text", answer}});
  }
  const auto agreed = call("send_answer", {{"text", "That's right."}});
  EXPECT_EQ(agreed["stage"], "complete") << agreed;
  EXPECT_EQ(agreed["summary"]["title"], "Tide log for small boats");

  const auto plan = call("write_plan");
  EXPECT_FALSE(plan["approach"].get<std::string>().empty());
  EXPECT_GE(plan["nextSteps"].size(), 4u);
  const auto saved = call("save_file", {{"keep", "plan"}});
  // A hard stop, since get<std::string>() below would throw on anything but a string.
  ASSERT_TRUE(saved.is_string()) << saved;
  const auto document = test_support::read_file(saved.get<std::string>());
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->starts_with("# Tide log for small boats\n")) << *document;

  EXPECT_EQ(app.finish(), 0);
  EXPECT_EQ(service.stop(SIGTERM), 0);
  // Opening, six topics, anything else, the read-back agreed: no request was a redo.
  EXPECT_EQ(service.request_lines("/v1/interview").size(), 9u);
  // One plan request for write_plan and save_file together: saving used the plan already written.
  EXPECT_EQ(service.request_lines("/v1/plan").size(), 1u);
}

}  // namespace
}  // namespace service_test
