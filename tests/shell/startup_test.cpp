// The app's start-up seen from outside: its window, its menus, and how each failure ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "child.hpp"
#include "fake_portal.hpp"
#include "support/stand_in.hpp"

namespace {

using namespace shell_test;
using namespace std::chrono_literals;

const std::string PROBE = SHELL_PROBE;

std::map<std::string, int> geometry(const std::string& window) {
  std::map<std::string, int> out;
  Finished found =
      run_program({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window}, environment({}));
  std::istringstream lines(found.out);
  for (std::string line; std::getline(lines, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
  }
  return out;
}

// Shown windows only: the hidden window that leads the app's windows carries its name too.
std::vector<std::string> windows_named(const std::string& name) {
  Finished found = run_program(
      {"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, environment({}));
  std::vector<std::string> ids;
  std::istringstream lines(found.out);
  for (std::string line; std::getline(lines, line);) ids.push_back(line);
  return ids;
}

// Every file under a folder, at any depth, but the GPU driver's shader cache, which is no part
// of the page.
std::vector<std::string> files_under(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string();
    if (!entry.is_directory() && path.find("/mesa_shader_cache/") == std::string::npos) {
      out.push_back(path);
    }
  }
  return out;
}

TEST(Startup, TheWindowOpensCentredWithItsMenusAndClosesWithControlW) {
  const test_support::TempDir config_folder;
  const std::string config = config_folder.path();
  // Where WebKit would keep its cache and the page's storage.
  const test_support::TempDir data_folder;
  const std::string data = data_folder.path();
  const test_support::TempDir cache_folder;
  const std::string cache = cache_folder.path();
  Child app({PROBE, "window"},
            environment(
                {{"XDG_CONFIG_HOME", config}, {"XDG_DATA_HOME", data}, {"XDG_CACHE_HOME", cache}}));
  ASSERT_TRUE(app.line_starting("shown").has_value());

  const auto& lines = app.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "crash hook installed");
  EXPECT_EQ(app.line_starting("settings folder: "),
            "settings folder: " + config + "/com.orrinapp.preview");
  EXPECT_EQ(app.line_starting("title: "), "title: Orrin Preview");
  EXPECT_EQ(app.line_starting("page: "), "page: orrin://app/preview.html");
  EXPECT_EQ(app.line_starting("minimum size: "), "minimum size: 860x560");
  EXPECT_EQ(app.line_starting("menu Orrin Preview: "),
            "menu Orrin Preview: About Orrin Preview | Settings… (Ctrl+,), Feedback… "
            "(Shift+Ctrl+F) | Hide Orrin Preview (Ctrl+H) | Quit Orrin Preview (Ctrl+Q)");
  EXPECT_EQ(app.line_starting("menu Edit: "),
            "menu Edit: Undo (Ctrl+Z), Redo (Shift+Ctrl+Z) | Cut (Ctrl+X), "
            "Copy (Ctrl+C), Paste (Ctrl+V), Select All (Ctrl+A)");
  EXPECT_EQ(app.line_starting("menu Window: "),
            "menu Window: Minimize (Ctrl+M), Zoom | Close Window (Ctrl+W)");
  EXPECT_EQ(app.line_starting("menu Help: "),
            "menu Help: Keyboard Shortcuts (Ctrl+?), About Orrin Preview");

  auto ids = windows_named("Orrin Preview");
  ASSERT_EQ(ids.size(), 1u);
  auto where = geometry(ids[0]);
  EXPECT_EQ(where["WIDTH"], 1180);
  EXPECT_EQ(where["HEIGHT"], 760);
  // Centred on the 1920x1080 screen.
  EXPECT_EQ(where["X"], (1920 - 1180) / 2);
  EXPECT_EQ(where["Y"], (1080 - 760) / 2);

  // No desktop portal here: the page is light.
  EXPECT_EQ(app.line_starting("appearance: "), "appearance: light");
  // Select All, Copy and Paste from the Edit menu move one field's text into another.
  EXPECT_EQ(app.line_starting("pasted: "), "pasted: copy me");

  run_program({"/usr/bin/xdotool", "windowfocus", "--sync", ids[0], "key", "ctrl+w"},
              environment({}));
  EXPECT_EQ(app.wait(), 0);
  // Nothing of the page is kept on disk.
  EXPECT_EQ(files_under(data), std::vector<std::string>{});
  EXPECT_EQ(files_under(cache), std::vector<std::string>{});
}

TEST(Startup, TheWindowAndThePageFollowTheDesktopsDarkPreference) {
  const test_support::TempDir config_folder;
  const std::string config = config_folder.path();
  FakePortal portal(1);  // prefer dark
  ASSERT_TRUE(portal.ready());
  Child app({PROBE, "window"}, environment({{"XDG_CONFIG_HOME", config}}));
  ASSERT_TRUE(app.line_starting("shown").has_value());
  EXPECT_EQ(app.line_starting("appearance: "), "appearance: dark");

  // The person switches the desktop to light while the app runs.
  portal.set(2);
  EXPECT_EQ(app.line_starting("appearance: light"), "appearance: light");

  run_program({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Orrin Preview$",
               "windowfocus", "--sync", "key", "ctrl+q"},
              environment({}));
  EXPECT_EQ(app.wait(), 0);
}

TEST(Startup, ASecondStartShowsTheWindowAlreadyOpen) {
  const test_support::TempDir config_folder;
  const std::string config = config_folder.path();
  auto env = environment({{"XDG_CONFIG_HOME", config}});
  Child first({PROBE, "window"}, env);
  ASSERT_TRUE(first.line_starting("shown").has_value());

  Finished second = run_program({PROBE, "window"}, env);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out.find("settings folder"), std::string::npos) << second.out;
  EXPECT_EQ(windows_named("Orrin Preview").size(), 1u);

  run_program({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Orrin Preview$",
               "windowfocus", "--sync", "key", "ctrl+q"},
              environment({}));
  EXPECT_EQ(first.wait(), 0);
}

TEST(Startup, EachFailureEndsWithItsStatusAndLine) {
  const test_support::TempDir config_folder;
  const std::string config = config_folder.path();
  struct Case {
    std::string mode;
    std::map<std::string, std::string> env;
    int status;
    std::string line;
  };
  std::vector<Case> cases = {
      {"no-page",
       {{"XDG_CONFIG_HOME", config}},
       101,
       "Orrin Preview's generated application context failed while it was being built: the page "
       "document /preview.html is not among the embedded files\n"},
      {"setup-fails",
       {{"XDG_CONFIG_HOME", config}},
       1,
       "Orrin Preview could not start: the setup step failed: the test's setup step said no\n"},
      // A relative configuration folder is no folder at all.
      {"window",
       {{"XDG_CONFIG_HOME", "relative/config"}},
       1,
       "Orrin Preview could not start: the setup step failed: the settings folder couldn't be "
       "determined\n"},
      {"window",
       {{"XDG_CONFIG_HOME", config}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
       1,
       "Orrin Preview could not start: there is no display to open the window on\n"},
  };
  // A folder GLib, GTK or WebKit would write into that names a file, or lies under one, ends
  // with the line naming it rather than in a trap.
  const test_support::TempDir plain_folder;
  const std::string plain = plain_folder.path();
  const std::string file = plain + "/a-file";
  std::fclose(std::fopen(file.c_str(), "w"));
  for (const std::string variable :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", config}};
    for (const std::string& named : {file, file + "/inside"}) {
      env[variable] = named;
      cases.push_back({"window", env, 1,
                       "Orrin Preview could not start: " + variable +
                           " names a folder that can't be used: " + file + ": Not a directory\n"});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + " " + c.line);
    Finished ended = run_program({PROBE, c.mode}, environment(c.env));
    EXPECT_EQ(ended.status, c.status);
    EXPECT_TRUE(ended.err.ends_with(c.line)) << ended.err;
    EXPECT_TRUE(ended.out.starts_with("crash hook installed\n")) << ended.out;
    // The settings folder is never recorded on the way to these failures.
    EXPECT_EQ(ended.out.find("settings folder"), std::string::npos) << ended.out;
  }
  EXPECT_TRUE(std::filesystem::is_empty(config));
}

}  // namespace
