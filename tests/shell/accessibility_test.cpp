// What a screen reader meets in the real app, read over AT-SPI from the desktop: the page's
// tree under the window, the focus moving with the keys, the log's events, no widget outside the
// page taking keys; and the app used from the keyboard alone, as a new user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "accessible_tree.hpp"
#include "real_app.hpp"

namespace {

using namespace shell_test;
using namespace std::chrono_literals;
using nlohmann::json;

const std::string& NAME = INTERVIEW_NAME;
const std::vector<std::string>& ANSWERS = INTERVIEW_ANSWERS;
const std::vector<std::string> ROWS = {"The idea",        "Who it's for",
                                       "Why you want it", "How it should feel",
                                       "Where it runs",   "What \"done\" looks like"};

// ---- the tree ----

// The roles from the root down to the first node that passes; empty when none does.
bool path_to(const json& node, const std::function<bool(const json&)>& test,
             std::vector<std::string>& path) {
  path.push_back(role(node) + " \"" + name(node) + "\"");
  if (test(node)) return true;
  if (node.contains("children")) {
    for (const auto& child : node["children"]) {
      if (path_to(child, test, path)) return true;
    }
  }
  path.pop_back();
  return false;
}

std::string short_tree(const json& node, int depth = 0) {
  std::string line(depth * 2, ' ');
  line += role(node) + (name(node).empty() ? "" : " \"" + name(node) + "\"");
  if (!attr(node, "live").empty()) line += " live=" + attr(node, "live");
  line += "\n";
  if (node.contains("children")) {
    for (const auto& child : node["children"]) line += short_tree(child, depth + 1);
  }
  return line;
}

// The live list under the document: the conversation log.
std::optional<json> log_of(const json& tree) {
  return first(tree,
               [](const json& n) { return role(n) == "list" && attr(n, "live") == "polite"; });
}

// ---- the running app ----

class App {
 public:
  // With the local service behind the app's port, or with nothing there when `service` is false;
  // a screen reader listens from before the app starts. A home with a Documents folder named in
  // user-dirs.dirs, as on a desktop: runs were once thought to break with it, so the tests keep it.
  explicit App(bool service = true)
      : app_({.service = service, .documents = true, .screen_reader = true}) {}

  bool port_taken() const { return app_.port_taken(); }
  ::testing::AssertionResult start() { return app_.start(); }
  pid_t pid() const { return app_.pid(); }
  Recorder& recorder() { return app_.recorder(); }
  const std::filesystem::path& home() const { return app_.home(); }
  bool settle() { return app_.settle(); }

  // One run of the probe; its JSON, or null when it printed none.
  json probe(const std::string& command, const std::vector<std::string>& args = {}) {
    auto run = run_probe(pid(), command, args);
    if (run.out.is_null()) ADD_FAILURE() << "the probe failed: " << run.err;
    return run.out;
  }

  json tree() { return probe("tree"); }

  // Presses the keys one at a time; what had the focus after each.
  json keys(const std::vector<std::string>& keys) { return probe("keys", keys); }

  // Types an answer and Return, through the probe, which waits for the reply in the log.
  json say(const std::string& words) {
    xdotool({"windowfocus", "--sync", app_.id()});
    const auto turns = recorder().count("/v1/interview");
    auto seen = probe("reply", {words});
    EXPECT_TRUE(wait_for([&] { return recorder().count("/v1/interview") > turns; }, 60s))
        << "no turn after " << words;
    EXPECT_TRUE(settle());
    return seen;
  }

  // Tab until the focus is on this control; false when it never came.
  bool tab_to(const std::string& wanted_role, const std::string& wanted_name,
              const std::string& key = "Tab") {
    auto focused = probe("seek", {key, wanted_role + " \"" + wanted_name + "\""});
    return focused.is_object() && role(focused) == wanted_role && name(focused) == wanted_name;
  }

  int quit() { return app_.quit(); }

 private:
  RunningApp app_;
};

// Presses Tab (or Shift+Tab) round the page until the focus is back on the first stop it reached,
// which keeps it: one stop past where it started. Every stop on the way, checking that each is a
// visible control of the page, focused from the app itself.
std::vector<std::string> round_trip(App& app, const std::string& key, const std::string& where) {
  std::vector<std::string> stops;
  auto pressed = app.probe("round", {key});
  if (!pressed.is_array()) return stops;
  for (const auto& focused : pressed) {
    if (!focused.is_object()) {
      ADD_FAILURE() << where << ": " << key << " moved the focus nowhere after " << stops.size()
                    << " stops";
      break;
    }
    const std::string stop = role(focused) + " \"" + name(focused) + "\"";
    EXPECT_EQ(focused.value("pid", 0), app.pid()) << where << ": " << stop;
    EXPECT_TRUE(focused.value("in_document", false))
        << where << ": " << key << " left the page for " << stop << " after " << stops.size();
    EXPECT_TRUE(has(focused, "showing") && has(focused, "visible"))
        << where << ": " << stop << " has the focus but is not on screen";
    if (!stops.empty() && stop == stops.front()) break;
    stops.push_back(stop);
  }
  return stops;
}

// The stops of a round, turned to begin at `first`, so rounds compare whatever the start.
std::vector<std::string> from(std::vector<std::string> stops, const std::string& first) {
  auto at = std::find(stops.begin(), stops.end(), first);
  if (at != stops.end()) std::rotate(stops.begin(), at, stops.end());
  return stops;
}

// Presses one key; the control that has the focus after it, as 'role "name"', or "" when the
// focus did not move.
std::string focus_after(App& app, const std::string& key) {
  auto pressed = app.keys({key});
  if (!pressed.is_array() || pressed.empty() || !pressed[0]["focused"].is_object()) return "";
  const auto& focused = pressed[0]["focused"];
  return role(focused) + " \"" + name(focused) + "\"";
}

// ---- the tests ----

TEST(Accessibility, TheWalkFromTheDesktopReachesThePage) {
  App app;
  if (app.port_taken()) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";
  ASSERT_TRUE(app.start());
  auto tree = app.tree();
  ASSERT_TRUE(tree.is_object());

  std::vector<std::string> path;
  ASSERT_TRUE(path_to(tree, is("document web"), path)) << short_tree(tree);
  EXPECT_EQ(path.front(), "application \"Orrin Preview\"");
  EXPECT_EQ(path[1], "frame \"Orrin Preview\"") << "the document hangs under the app's window";
  const auto document = *first(tree, is("document web"));

  EXPECT_TRUE(first(document, is("heading", "Plan your app")).has_value()) << short_tree(document);
  auto log = log_of(document);
  ASSERT_TRUE(log.has_value()) << "no list with live=polite:\n" << short_tree(document);
  auto items = all(*log, is("list item"));
  ASSERT_EQ(items.size(), 1u) << short_tree(*log);
  EXPECT_EQ(name(items[0]), "Orrin Hello! Before we start, what should I call you?");

  auto entry = first(document, is("entry", "Your answer"));
  ASSERT_TRUE(entry.has_value()) << short_tree(document);
  EXPECT_TRUE(has(*entry, "editable") && has(*entry, "multi-line") && has(*entry, "focused"));
  for (const std::string button : {"Settings", "Feedback", "Skip", "Send"}) {
    EXPECT_TRUE(first(document, is("push button", button)).has_value()) << button;
  }
  auto summary = first(document, is("landmark", "Your plan so far"));
  ASSERT_TRUE(summary.has_value()) << short_tree(document);
  EXPECT_TRUE(first(*summary, is("heading", "Your plan so far")).has_value());
  auto terms = all(*summary, is("description term"));
  auto values = all(*summary, is("description value"));
  ASSERT_EQ(terms.size(), ROWS.size());
  ASSERT_EQ(values.size(), ROWS.size());
  for (std::size_t i = 0; i < ROWS.size(); ++i) {
    auto label = all(terms[i], [&](const json& n) { return text(n) == ROWS[i]; });
    EXPECT_FALSE(label.empty()) << "row " << i << " reads " << short_tree(terms[i]);
    EXPECT_EQ(text(values[i]), "To decide");
  }
  std::filesystem::create_directories(ARTIFACTS);
  std::ofstream(std::string(ARTIFACTS) + "/accessible-tree-greeting.txt") << short_tree(tree);

  EXPECT_EQ(app.quit(), 0);
}

TEST(Accessibility, TheLogTellsOfEachReplyWithChildrenChanged) {
  App app;
  if (app.port_taken()) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";
  ASSERT_TRUE(app.start());
  app.tree();  // registration is lazy: walk before listening
  // The name, then an answer: each adds the person's line, the waiting bubble comes and goes,
  // and the reply lands; the list says so with children-changed each time.
  for (const auto& words : {NAME, ANSWERS[0]}) {
    auto seen = app.say(words);
    ASSERT_TRUE(seen.is_object()) << words;
    EXPECT_EQ(seen.value("after", 0), seen.value("before", 0) + 2) << seen.dump();
    std::size_t added = 0;
    for (const auto& event : seen["events"]) {
      added += event.value("type", "").starts_with("object:children-changed:add");
    }
    EXPECT_GE(added, 2u) << "the person's line and the reply: " << seen.dump();
  }
  auto tree = app.tree();
  auto log = log_of(tree);
  ASSERT_TRUE(log.has_value()) << short_tree(tree);
  auto items = all(*log, is("list item"));
  ASSERT_EQ(items.size(), 5u) << short_tree(*log);
  // The boxes the page draws the log in are not in the tree: each item is the list's own child.
  ASSERT_TRUE(log->contains("children")) << short_tree(*log);
  EXPECT_EQ((*log)["children"].size(), items.size()) << short_tree(*log);
  EXPECT_EQ(name(items[1]), NAME + " " + NAME);
  EXPECT_EQ(name(items[3]), NAME + " " + ANSWERS[0]);
  EXPECT_TRUE(name(items[4]).starts_with("Orrin ")) << name(items[4]);
  EXPECT_EQ(app.quit(), 0);
}

TEST(Accessibility, TabAndShiftTabGoRoundThePageControlsAndTypedTextStaysInThePage) {
  App app;
  if (app.port_taken()) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";
  ASSERT_TRUE(app.start());
  app.tree();  // registration is lazy: walk before listening

  // From the composer, which has the focus at the start.
  const std::vector<std::string> forward = {
      "landmark \"Your plan so far\"", "push button \"Settings\"", "push button \"Feedback\"",
      "panel \"Conversation log\"",    "push button \"Skip\"",     "entry \"Your answer\""};
  EXPECT_EQ(from(round_trip(app, "Tab", "greeting"), forward.front()), forward);
  const std::vector<std::string> backward(forward.rbegin(), forward.rend());
  EXPECT_EQ(from(round_trip(app, "shift+Tab", "greeting"), backward.front()), backward);

  // Keys typed on each control land in the page's own field or nowhere.
  const std::string typed = "qxzv";
  for (int i = 0; i < 6; ++i) {
    xdotool({"type", "--delay", "15", typed});
    app.keys({"Tab"});
  }
  for (const auto& field : app.probe("fields")) {
    if (!field.value("in_document", false)) {
      EXPECT_EQ(text(field), "") << "a field outside the page holds typed text: " << field.dump();
    }
  }
  auto entry = first(app.tree(), is("entry", "Your answer"));
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(text(*entry), typed) << "typed once while the composer had the focus";

  // With text in the composer, Send joins the round.
  std::vector<std::string> with_send = forward;
  with_send.insert(with_send.begin(), "push button \"Send\"");
  EXPECT_EQ(from(round_trip(app, "Tab", "with text"), with_send.front()), with_send);
  EXPECT_EQ(app.quit(), 0);
}

TEST(Accessibility, TheReportPromptIsAnAlertNamedByItsHeadingAndKeepsTheFocus) {
  App app(false);  // nothing behind the app's port: the first turn fails
  ASSERT_TRUE(app.start());
  app.tree();
  xdotool({"type", "--delay", "15", NAME});
  xdotool({"key", "Return"});
  std::optional<json> prompt;
  ASSERT_TRUE(wait_for(
      [&] { return (prompt = first(app.tree(), is("alert", "Something went wrong"))).has_value(); },
      60s))
      << short_tree(app.tree());
  for (const std::string button : {"Send this time", "Always allow", "Don't send"}) {
    EXPECT_TRUE(first(*prompt, is("push button", button)).has_value()) << button;
  }
  auto stops = round_trip(app, "Tab", "report prompt");
  // The focus came in on "Send this time"; Tab goes round the prompt's own controls.
  EXPECT_EQ(stops,
            (std::vector<std::string>{"push button \"Always allow\"", "push button \"Don't send\"",
                                      "check box \"Include a picture of this window\"",
                                      "push button \"Send this time\""}));
  EXPECT_EQ(round_trip(app, "shift+Tab", "report prompt").size(), stops.size());
  app.keys({"Escape"});
  EXPECT_TRUE(wait_for([&] { return !first(app.tree(), is("alert", "Something went wrong")); }))
      << "Escape means Don't send";
  EXPECT_EQ(app.quit(), 0);
}

// The whole app from the keyboard alone, the tree read at each new screen: the interview, the
// read-back, the plan screen, a feedback note with a picture, and the report setting changed.
// Every key that moves the focus is checked where it lands, so a step gone astray fails there.
TEST(Accessibility, KeyboardOnlyFromTheGreetingToThePlanFeedbackAndTheSetting) {
  App app;
  if (app.port_taken()) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";
  ASSERT_TRUE(app.start());
  app.tree();
  std::filesystem::create_directories(ARTIFACTS);
  const std::string artifacts = ARTIFACTS;

  app.say(NAME);
  for (const auto& answer : ANSWERS) app.say(answer);

  // The read-back: its choice in the composer's place, every row decided.
  auto tree = app.tree();
  EXPECT_TRUE(first(tree, is("push button", "Change something")).has_value()) << short_tree(tree);
  EXPECT_TRUE(first(tree, is("push button", "That's right")).has_value());
  for (const auto& value : all(tree, is("description value"))) {
    EXPECT_NE(text(value), "To decide") << short_tree(tree);
  }
  EXPECT_TRUE(app.tab_to("push button", "That's right"));
  const auto turns = app.recorder().count("/v1/interview");
  xdotool({"key", "Return"});
  ASSERT_TRUE(wait_for([&] { return app.recorder().count("/v1/plan") == 1; }, 60s));
  EXPECT_EQ(app.recorder().count("/v1/interview"), turns + 1);
  ASSERT_TRUE(app.settle());

  // The plan screen: its title, the two sections and the steps.
  ASSERT_TRUE(wait_for(
      [&] {
        tree = app.tree();
        return first(tree, is("heading", "Next steps")).has_value();
      },
      60s))
      << short_tree(tree);
  std::ofstream(artifacts + "/accessible-tree-plan.txt") << short_tree(tree);
  auto title =
      first(tree, [](const json& n) { return role(n) == "heading" && attr(n, "level") == "1"; });
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(name(*title), "Tide log for small boats");
  EXPECT_TRUE(first(tree, is("heading", "Orrin's approach")).has_value());
  auto lists =
      all(tree, [](const json& n) { return role(n) == "list" && attr(n, "live").empty(); });
  ASSERT_FALSE(lists.empty()) << short_tree(tree);
  auto step_items = all(lists.back(), is("list item"));
  EXPECT_GE(step_items.size(), 3u) << short_tree(lists.back());
  for (const auto& step : step_items) EXPECT_FALSE(name(step).empty());
  auto plan_stops = round_trip(app, "Tab", "plan screen");
  EXPECT_GE(plan_stops.size(), 6u);

  // Saving the plan by keyboard through the folder chooser is the whole-interview test's.

  // Feedback: a kind, a note, the picture, Send.
  ASSERT_TRUE(app.tab_to("push button", "Feedback"));
  auto opened = app.keys({"Return"});
  tree = app.tree();
  auto dialog = first(tree, is("dialog", "Send feedback"));
  ASSERT_TRUE(dialog.has_value()) << short_tree(tree);
  std::ofstream(artifacts + "/accessible-tree-feedback.txt") << short_tree(*dialog);
  ASSERT_TRUE(opened.is_array() && opened[0]["focused"].is_object());
  EXPECT_EQ(name(opened[0]["focused"]), "Looks and feel") << "the focus moved into the dialog";
  auto feedback_stops = round_trip(app, "Tab", "feedback dialog");
  EXPECT_EQ(feedback_stops,
            (std::vector<std::string>{
                "entry \"Tell us more\"", "check box \"Include a picture of this window\"",
                "push button \"Cancel\"", "radio button \"Looks and feel\""}));
  // The round ends on its first stop, the note: back to the kinds, whose arrow chooses the next.
  ASSERT_TRUE(app.tab_to("radio button", "Looks and feel"));
  EXPECT_EQ(focus_after(app, "Down"), "radio button \"Something confused me\"");
  ASSERT_EQ(focus_after(app, "Tab"), "entry \"Tell us more\"");
  const std::string note = "The summary was easy to follow from the keyboard";
  xdotool({"type", "--delay", "15", note});
  ASSERT_EQ(focus_after(app, "Tab"), "check box \"Include a picture of this window\"");
  app.keys({"space"});
  // The dialog steps aside for the picture and comes back with it, the focus on the box again.
  std::optional<json> box;
  EXPECT_TRUE(wait_for([&] {
    tree = app.tree();
    box = first(tree, is("check box", "Include a picture of this window"));
    return first(tree, is("image", "The picture of this window that will be sent")).has_value() &&
           box && has(*box, "focused");
  })) << "no picture came back:\n"
      << short_tree(tree);
  EXPECT_TRUE(box && has(*box, "checked")) << short_tree(tree);
  auto typed = first(tree, is("entry", "Tell us more"));
  ASSERT_TRUE(typed.has_value()) << short_tree(tree);
  EXPECT_EQ(text(*typed), note);
  EXPECT_TRUE(app.tab_to("push button", "Send"));
  xdotool({"key", "Return"});
  ASSERT_TRUE(wait_for([&] { return app.recorder().count("/v1/feedback") == 1; }, 60s));
  for (const auto& seen : app.recorder().seen()) {
    if (seen.path != "/v1/feedback") continue;
    EXPECT_EQ(seen.body.value("kind", ""), "confused");
    EXPECT_EQ(seen.body.value("text", ""), note);
    EXPECT_TRUE(seen.body.value("picture", "").starts_with("iVBORw0KGgo")) << "a PNG";
  }
  EXPECT_TRUE(wait_for([&] { return first(app.tree(), is("push button", "Close")).has_value(); }));
  auto closed = app.keys({"Return"});
  ASSERT_TRUE(closed.is_array() && closed[0]["focused"].is_object());
  EXPECT_EQ(name(closed[0]["focused"]), "Feedback") << "the focus went back to the opener";

  // Settings: the arrow moves the choice to "Always allow", which is stored at once.
  auto settings = app.keys({"shift+Tab", "Return"});
  ASSERT_TRUE(settings.is_array() && settings.size() == 2 && settings[1]["focused"].is_object());
  EXPECT_EQ(name(settings[1]["focused"]), "Ask each time");
  tree = app.tree();
  dialog = first(tree, is("dialog", "Settings"));
  ASSERT_TRUE(dialog.has_value()) << short_tree(tree);
  std::ofstream(artifacts + "/accessible-tree-settings.txt") << short_tree(*dialog);
  EXPECT_EQ(round_trip(app, "Tab", "settings dialog"),
            (std::vector<std::string>{"push button \"Done\"", "radio button \"Ask each time\""}));
  // The round ended on Done.
  ASSERT_EQ(focus_after(app, "Tab"), "radio button \"Ask each time\"");
  EXPECT_EQ(focus_after(app, "Down"), "radio button \"Always allow\"");
  auto stored = [&]() -> std::string {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(app.home())) {
      if (entry.path().filename() == "preview-settings.json")
        return read_bytes(entry.path()).value_or("");
    }
    return "";
  };
  EXPECT_TRUE(wait_for([&] { return stored().find("\"always\"") != std::string::npos; }))
      << stored();
  ASSERT_EQ(focus_after(app, "Tab"), "push button \"Done\"");
  EXPECT_EQ(focus_after(app, "Return"), "push button \"Settings\"") << "back to the opener";
  EXPECT_TRUE(wait_for([&] { return !first(app.tree(), is("dialog", "Settings")).has_value(); }));
  EXPECT_EQ(app.quit(), 0);
}

}  // namespace
