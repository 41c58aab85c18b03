// Feedback, the report setting and error reports in the real app, as a new user meets them:
// the local service behind it, the keyboard in front, and what the service stored.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <signal.h>
#include <sqlite3.h>

#include <fstream>

#include "glib_raii/owned.hpp"
#include "real_app.hpp"

namespace {

using namespace shell_test;
using namespace std::chrono_literals;

const std::string BUNDLE = "com.orrinapp.preview";
const std::string PROMPT_HEADING = "Something went wrong";
const std::string CRASH_REASON = "Orrin Preview stopped unexpectedly the last time it was open.";
const std::string THANKS = "Thanks. It's on its way to the people who build Orrin.";
const std::string REPORT_SENT = "Report sent";

using Row = std::map<std::string, std::optional<std::string>>;

// The rows the service kept, every column as text or bytes (null as none).
std::vector<Row> rows(const std::filesystem::path& data, const std::string& sql) {
  std::vector<Row> found;
  sqlite3* db = nullptr;
  const auto file = (data / "service.sqlite3").string();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return found;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      Row row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const char* name = sqlite3_column_name(statement, i);
        if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
          row[name] = std::nullopt;
          continue;
        }
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
        row[name] = std::string(bytes, bytes + sqlite3_column_bytes(statement, i));
      }
      found.push_back(std::move(row));
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return found;
}

// A PNG read back into the screen's own pixel layout (gdk-pixbuf, which every GTK has).
std::optional<XScreen::Picture> read_png(const std::string& png) {
  const glib_raii::Object<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return std::nullopt;
  const bool read =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr);
  // Borrowed from the loader.
  GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  std::optional<XScreen::Picture> picture;
  if (pixbuf != nullptr && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    picture.emplace();
    picture->width = gdk_pixbuf_get_width(pixbuf);
    picture->height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    picture->bgra.reserve(std::size_t(picture->width) * picture->height * 4);
    for (int y = 0; y < picture->height; ++y) {
      for (int x = 0; x < picture->width; ++x) {
        const guchar* at = pixels + std::size_t(y) * stride + std::size_t(x) * channels;
        picture->bgra.insert(picture->bgra.end(), {at[2], at[1], at[0], 255});
      }
    }
  }
  return picture;
}

// The bottom rows of a picture: the web view's part of the window, under the menu bar.
XScreen::Picture bottom(const XScreen::Picture& picture, int height) {
  XScreen::Picture part;
  part.width = picture.width;
  part.height = height;
  const auto row = std::size_t(picture.width) * 4;
  part.bgra.assign(picture.bgra.end() - std::ptrdiff_t(row * height), picture.bgra.end());
  return part;
}

// One person's machine: a home with its settings folder, the local service and the recorder
// at its door, and the app started and stopped as they would.
class Desk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (app_.port_taken()) GTEST_SKIP() << "port " << APP_PORT << " is taken on this machine";
  }

  void TearDown() override {
    if (app_.running()) quit();
  }

  const std::filesystem::path& home() const { return app_.home(); }
  std::filesystem::path data() const { return app_.service_data(); }
  std::filesystem::path folder() const { return home() / "config" / BUNDLE; }
  Recorder& recorder() { return app_.recorder(); }

  void start() { ASSERT_TRUE(app_.start()); }
  void quit() { EXPECT_EQ(app_.quit(), 0); }

  Child& app() { return app_.app(); }
  void forget_app() { app_.forget(); }

  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"key", "--delay", "60"};
    args.insert(args.end(), names.begin(), names.end());
    xdotool(args);
    EXPECT_TRUE(app_.settle());
  }
  void type(const std::string& text) {
    xdotool({"type", "--delay", "15", text});
    EXPECT_TRUE(app_.settle());
  }

  // Waits for the page to show a text; reading it selects the page, so pictures come first.
  bool shows(const std::string& wanted, std::chrono::milliseconds limit = 30s) {
    return app_.shows(wanted, limit);
  }
  const std::string& text() const { return app_.text(); }

  void keep_picture(const std::string& name) { app_.keep_picture(name); }
  std::optional<XScreen::Picture> picture() { return app_.picture(); }

 private:
  RunningApp app_;
};

// From the composer, where the page starts: back past "Skip" and the log to the status strip's
// buttons.
const std::vector<std::string> TO_FEEDBACK = {"shift+Tab", "shift+Tab", "shift+Tab"};
const std::vector<std::string> TO_SETTINGS = {"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"};

TEST_F(Desk, FeedbackWithAPictureOfTheWindowIsStoredByTheService) {
  start();
  keys(TO_FEEDBACK);
  const auto window = picture();
  ASSERT_TRUE(window.has_value());
  keys({"Return"});
  // The focus is on the first kind; Down moves to and chooses the second.
  keys({"Down"});
  keys({"Tab"});
  const std::string note = "The dots under a long reply stop moving";
  type(note);
  keys({"Tab", "space"});
  ASSERT_TRUE(shows("This is the picture that will be sent.")) << text();
  keep_picture("dialogs-feedback-picture.png");
  // Back at the checkbox once the dialog returns; Send is the next stop.
  keys({"Tab", "Return"});
  ASSERT_TRUE(shows(THANKS)) << text();
  keep_picture("dialogs-feedback-thanks.png");

  const auto kept = rows(data(), "SELECT kind, text, picture, source FROM feedback");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].at("kind"), "confused");
  EXPECT_EQ(kept[0].at("text"), note);
  EXPECT_EQ(kept[0].at("source"), "preview");
  ASSERT_TRUE(kept[0].at("picture").has_value()) << "no picture was stored";
  const auto sent = read_png(*kept[0].at("picture"));
  ASSERT_TRUE(sent.has_value()) << "the stored picture is not a PNG";
  // The whole web view: as wide as the window, as tall as it below the menu bar, and showing
  // what the window showed without the dialog.
  EXPECT_EQ(sent->width, window->width);
  EXPECT_GT(sent->height, window->height * 9 / 10);
  ASSERT_LE(sent->height, window->height);
  EXPECT_TRUE(same_picture(blocks(*sent), blocks(bottom(*window, sent->height))));
  std::filesystem::create_directories(ARTIFACTS);
  EXPECT_TRUE(save_png(*sent, std::string(ARTIFACTS) + "/dialogs-feedback-sent-picture.png"));
  EXPECT_EQ(recorder().count("/v1/feedback"), 1u);
}

TEST_F(Desk, AlwaysAllowIsKeptAcrossARestart) {
  start();
  keys(TO_SETTINGS);
  keys({"Return"});
  // The focus is on the chosen setting, "Ask each time"; Down chooses "Always allow".
  keys({"Down"});
  EXPECT_TRUE(wait_for([&] {
    return read_bytes(folder() / "preview-settings.json") == "{\n  \"reports\": \"always\"\n}";
  })) << read_bytes(folder() / "preview-settings.json").value_or("(no file)");
  keep_picture("dialogs-settings-always.png");
  keys({"Escape"});
  quit();

  start();
  keys(TO_SETTINGS);
  keys({"Return"});
  keep_picture("dialogs-settings-after-restart.png");
  // The dialog opened on "Always allow": Down from there chooses "Off".
  keys({"Down"});
  EXPECT_TRUE(wait_for([&] {
    return read_bytes(folder() / "preview-settings.json") == "{\n  \"reports\": \"off\"\n}";
  })) << read_bytes(folder() / "preview-settings.json").value_or("(no file)");
}

TEST_F(Desk, ACrashIsOfferedOnceAtTheNextLaunch) {
  // The app crashes: it aborts, as a failed internal assertion does, while it runs; its own hook
  // keeps the time. (An abort, not a fault signal: under ASan a fault goes through the
  // sanitizer's own report, which can take minutes on a busy machine.)
  start();
  ASSERT_EQ(::kill(app().pid(), SIGABRT), 0);
  const int status = app().wait();
  EXPECT_NE(status, 0) << "the app did not end by the crash";
  forget_app();
  const auto pending = read_bytes(folder() / "pending-report.json");
  ASSERT_TRUE(pending.has_value()) << "the crash was not kept";
  ASSERT_EQ(pending->size(), 40u) << *pending;
  const std::string crash_time = pending->substr(14, 24);

  start();
  if (!shows(CRASH_REASON)) {
    keep_picture("dialogs-crash-prompt-missing.png");
    FAIL() << "no prompt for the crash; the page read:\n" << text();
  }
  EXPECT_NE(text().find(PROMPT_HEADING), std::string::npos);
  keep_picture("dialogs-crash-prompt.png");
  EXPECT_FALSE(std::filesystem::exists(folder() / "pending-report.json"));
  // The focus is on "Send this time".
  keys({"Return"});
  ASSERT_TRUE(wait_for([&] { return recorder().count("/v1/errors") == 1; }));
  const auto kept = rows(data(), "SELECT event_type, code, timestamp FROM reports");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].at("event_type"), "crash");
  EXPECT_EQ(kept[0].at("code"), "panic");
  EXPECT_EQ(kept[0].at("timestamp"), crash_time);
  quit();

  // The launch after that offers nothing.
  start();
  EXPECT_FALSE(shows(PROMPT_HEADING, 3s)) << text();
  EXPECT_EQ(recorder().count("/v1/errors"), 1u);
}

// A turn that fails on its way to the service, under each setting that decides by itself.
class FailedTurn : public Desk, public ::testing::WithParamInterface<std::string> {};

TEST_P(FailedTurn, IsSentOrNotAsTheSettingSays) {
  const std::string setting = GetParam();
  std::filesystem::create_directories(folder());
  std::ofstream(folder() / "preview-settings.json") << "{\n  \"reports\": \"" << setting << "\"\n}";
  recorder().fail("/v1/interview");
  start();
  type("Ada");
  keys({"Return"});
  ASSERT_TRUE(shows("Try again")) << text();
  if (setting == "always") {
    ASSERT_TRUE(wait_for([&] { return recorder().count("/v1/errors") == 1; }));
    EXPECT_TRUE(shows(REPORT_SENT)) << text();
    keep_picture("dialogs-report-sent.png");
    const auto kept = rows(data(), "SELECT event_type, code FROM reports");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].at("event_type"), "interview-http");
    EXPECT_TRUE(kept[0].at("code").has_value());
  } else {
    EXPECT_FALSE(wait_for([&] { return recorder().count("/v1/errors") > 0; }, 3s));
    EXPECT_EQ(text().find(PROMPT_HEADING), std::string::npos);
    EXPECT_TRUE(rows(data(), "SELECT id FROM reports").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, FailedTurn, ::testing::Values("always", "off"));

}  // namespace
