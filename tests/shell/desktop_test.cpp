// The app's desktop manners, in the real window: its class, the About dialog, the keyboard
// shortcuts window and the menu's Settings…; on the plan screen the folder chooser (where it
// opens, a typed folder) and Copy plan with the real clipboard.
#include <fstream>

#include <gtest/gtest.h>

#include "accessible_tree.hpp"
#include "real_app.hpp"

namespace {

using namespace shell_test;
using namespace std::chrono_literals;

const std::string ABOUT_TITLE = "About Orrin Preview";
const std::string SHORTCUTS_TITLE = "Keyboard Shortcuts";
const std::string PLAN_CHOOSER = "Choose where to save your plan";
const std::string CONVERSATION_CHOOSER = "Choose where to save the conversation";
const std::string PLAN_FILE = "Tide log for small boats plan.md";
const std::string CONVERSATION_FILE = "Tide log for small boats conversation.md";

std::string clipboard() {
  auto copied = run_program({"/usr/bin/xclip", "-o", "-selection", "clipboard"}, environment({}));
  return copied.status == 0 ? copied.out : "";
}

// A home with a Documents folder that the desktop names, and the app's icon installed in the
// data folders as the package installs it.
const AppSetup DESKTOP = {.documents = true, .icon = true};
// The same, with nothing behind the app's port.
const AppSetup DESKTOP_ALONE = {.service = false, .documents = true, .icon = true};

TEST(Desktop, TheWindowsClassAboutShortcutsAndSettingsFromTheMenus) {
  RunningApp desktop(DESKTOP_ALONE);
  ASSERT_TRUE(desktop.start());
  auto classes = run_program({"/usr/bin/xprop", "-id", desktop.id(), "WM_CLASS"}, environment({}));
  // As the desktop entry's StartupWMClass says.
  EXPECT_NE(classes.out.find("\"orrin-preview\""), std::string::npos) << classes.out;
  // Screen readers and the desktop's lists name the app as people know it.
  const auto tree = run_probe(desktop.pid(), "tree");
  EXPECT_EQ(role(tree.out), "application") << tree.err;
  EXPECT_EQ(name(tree.out), "Orrin Preview") << tree.err;

  // About, as the desktop's own menus reach it: the window's action on the session bus.
  auto about = run_program({"/usr/bin/gdbus", "call", "--session", "--dest", "com.orrinapp.preview",
                            "--object-path", "/com/orrinapp/preview/window/1", "--method",
                            "org.gtk.Actions.Activate", "about", "[]", "{}"},
                           desktop.env());
  ASSERT_EQ(about.status, 0) << about.err;
  std::optional<unsigned long> dialog;
  ASSERT_TRUE(wait_for([&] { return (dialog = window_titled(ABOUT_TITLE)).has_value(); }));
  desktop.keep_picture(*dialog, "desktop-about.png");
  xdotool({"windowfocus", "--sync", std::to_string(*dialog), "key", "Escape"});
  EXPECT_TRUE(wait_for([&] { return !window_titled(ABOUT_TITLE).has_value(); }));

  xdotool({"windowfocus", "--sync", desktop.id(), "key", "ctrl+question"});
  std::optional<unsigned long> shortcuts;
  ASSERT_TRUE(wait_for([&] { return (shortcuts = window_titled(SHORTCUTS_TITLE)).has_value(); }));
  desktop.keep_picture(*shortcuts, "desktop-shortcuts.png");
  xdotool({"windowfocus", "--sync", std::to_string(*shortcuts), "key", "Escape"});
  EXPECT_TRUE(wait_for([&] { return !window_titled(SHORTCUTS_TITLE).has_value(); }));

  // Settings… opens the page's own dialog.
  xdotool({"windowfocus", "--sync", desktop.id(), "key", "ctrl+comma"});
  EXPECT_TRUE(desktop.shows("Error reports", 30s, Reading::OutsideComposer)) << desktop.text();
  EXPECT_NE(desktop.text().find("facts about this computer"), std::string::npos) << desktop.text();

  xdotool({"windowfocus", "--sync", desktop.id(), "key", "ctrl+q"});
  EXPECT_EQ(desktop.app().wait(), 0);
  desktop.forget();
}

TEST(Desktop, TheFolderChooserAndCopyPlanOnThePlanScreen) {
  RunningApp desktop(DESKTOP);
  if (desktop.port_taken()) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";
  ASSERT_TRUE(desktop.start());
  const auto documents = desktop.home() / "Documents", saves = desktop.home() / "saves";
  std::filesystem::create_directories(saves);

  ASSERT_TRUE(desktop.say(INTERVIEW_NAME));
  for (const auto& answer : INTERVIEW_ANSWERS) ASSERT_TRUE(desktop.say(answer));
  // "That's right" has the focus on the read-back bar.
  xdotool({"key", "Return"});
  ASSERT_TRUE(wait_for([&] { return desktop.recorder().count("/v1/plan") == 1; }, 60s));
  ASSERT_TRUE(desktop.settle());

  auto chooser = [&](const std::string& title) {
    std::optional<unsigned long> found;
    EXPECT_TRUE(wait_for([&] { return (found = window_titled(title)).has_value(); }));
    return found;
  };
  // Presses the chooser's Choose button, at its foot on the right.
  auto press_choose = [&](unsigned long of) {
    auto picture = desktop.screen().picture(of);
    ASSERT_TRUE(picture.has_value());
    xdotool({"mousemove", "--window", std::to_string(of), std::to_string(picture->width - 45),
             std::to_string(picture->height - 24), "click", "1"});
  };
  auto closed = [&](const std::string& title) {
    return wait_for([&] { return !window_titled(title).has_value(); });
  };

  // The first save of the run: the chooser opens in Documents, and Choose takes it.
  xdotool({"key", "Tab", "Return"});
  auto first = chooser(PLAN_CHOOSER);
  ASSERT_TRUE(first.has_value());
  desktop.keep_picture(*first, "desktop-folder-chooser.png");
  press_choose(*first);
  ASSERT_TRUE(closed(PLAN_CHOOSER));
  EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(documents / PLAN_FILE); }))
      << "the chooser did not open in Documents";

  // A folder typed in the location entry, then one Return, chooses that folder.
  xdotool({"windowfocus", "--sync", desktop.id(), "key", "Tab", "Tab", "Return"});
  auto second = chooser(CONVERSATION_CHOOSER);
  ASSERT_TRUE(second.has_value());
  xdotool({"windowfocus", "--sync", std::to_string(*second), "key", "ctrl+l"});
  xdotool({"type", "--delay", "15", saves.string()});
  xdotool({"key", "Return"});
  EXPECT_TRUE(closed(CONVERSATION_CHOOSER)) << "Return did not choose the typed folder";
  EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(saves / CONVERSATION_FILE); }));

  // The next save opens where the last one went.
  xdotool({"windowfocus", "--sync", desktop.id(), "key", "shift+Tab", "shift+Tab", "Return"});
  auto third = chooser(PLAN_CHOOSER);
  ASSERT_TRUE(third.has_value());
  press_choose(*third);
  ASSERT_TRUE(closed(PLAN_CHOOSER));
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(saves / PLAN_FILE); }))
      << "the chooser did not open in the folder of the last save";

  // Copy plan, beside Save plan: the clipboard holds the saved file, byte for byte.
  xdotool({"windowfocus", "--sync", desktop.id(), "key", "Tab", "Return"});
  const auto saved = read_bytes(saves / PLAN_FILE);
  ASSERT_TRUE(saved.has_value());
  std::string copied;
  EXPECT_TRUE(wait_for([&] { return (copied = clipboard()) == *saved; }))
      << "the clipboard holds:\n"
      << copied;
  std::ofstream(std::string(ARTIFACTS) + "/desktop-clipboard-plan.md", std::ios::binary) << copied;
  desktop.keep_picture("desktop-plan-copied.png");
  EXPECT_TRUE(desktop.shows("Plan copied.", 30s, Reading::OutsideComposer)) << desktop.text();

  xdotool({"windowfocus", "--sync", desktop.id(), "key", "ctrl+q"});
  EXPECT_EQ(desktop.app().wait(), 0);
  desktop.forget();
}

}  // namespace
