// Things other than the app's own small files planted in the settings folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "preview/report/crash.hpp"
#include "preview/report/settings.hpp"
#include "support/stand_in.hpp"

namespace {

using preview::report::read_setting;
using preview::report::Setting;
using preview::report::take_pending;
using preview::report::write_setting;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// Each kind is either not a regular file or longer than the cap. The linked file and the one of
// 4097 bytes hold well-formed JSON, so only their kind or length can be the reason to refuse them.
enum class Plant { link_to_zero, link_to_file, fifo, huge, one_byte_too_long };

const char* name_of(Plant plant) {
  switch (plant) {
    case Plant::link_to_zero:
      return "a link to /dev/zero";
    case Plant::link_to_file:
      return "a link to a well-formed file elsewhere";
    case Plant::fifo:
      return "a FIFO nobody writes to";
    case Plant::huge:
      return "a file of 300 MB";
    case Plant::one_byte_too_long:
      return "a well-formed file of 4097 bytes";
  }
  return "";
}

// The JSON value padded with spaces to size bytes.
std::string padded(std::string_view json, std::size_t size) {
  // Blanks after a JSON value are legal, so the padded text still parses and only its length
  // differs.
  std::string out(json);
  out.resize(size, ' ');
  return out;
}

// Puts the thing at path; elsewhere is a folder outside the settings folder.
void plant(Plant plant, const std::filesystem::path& path, const std::filesystem::path& elsewhere,
           std::string_view json) {
  // Nothing may exist at path yet, since symlink and mkfifo fail on a taken name. A failed
  // assertion returns from this function only.
  switch (plant) {
    case Plant::link_to_zero:
      // /dev/zero has no end, so a reader without a cap would go on reading.
      ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
      break;
    case Plant::link_to_file:
      write_file(elsewhere / "target.json", json);
      ASSERT_EQ(::symlink((elsewhere / "target.json").c_str(), path.c_str()), 0);
      break;
    case Plant::fifo:
      // A plain open for reading waits until a writer appears, and none does here.
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Plant::huge: {
      write_file(path, json);
      // The bytes added after the JSON read as zeros.
      std::filesystem::resize_file(path, 300'000'000);  // sparse: costs no disk
      break;
    }
    case Plant::one_byte_too_long:
      write_file(path, padded(json, 4097));
      break;
  }
}

bool name_taken(const std::filesystem::path& path) {
  struct stat info {};
  // lstat looks at the name itself. A check that followed links would call a dangling link absent.
  return ::lstat(path.c_str(), &info) == 0;
}

// Kept in step with Plant by hand: a kind missing here is not tested.
constexpr Plant ALL[] = {Plant::link_to_zero, Plant::link_to_file, Plant::fifo, Plant::huge,
                         Plant::one_byte_too_long};

// A reader that hangs on a FIFO fails here instead of holding the run for good.
struct Watchdog {
  // After 60 seconds SIGALRM ends the whole process. The time covers all cases of a test together,
  // not each one.
  Watchdog() { ::alarm(60); }
  // Cancels the alarm, which would otherwise strike in a later test.
  ~Watchdog() { ::alarm(0); }
};

TEST(SettingsFolderFiles, APlantedSettingsFileReadsAsAsk) {
  Watchdog watchdog;
  for (const auto each : ALL) {
    SCOPED_TRACE(name_of(each));
    // New folders for each kind keep the names free for plant.
    TempDir folder, elsewhere;
    const auto file = folder / "preview-settings.json";
    // The planted text says "off", so the answer "ask" shows that it was not used.
    plant(each, file, elsewhere.path(), R"({"reports":"off"})");
    EXPECT_EQ(read_setting(file), Setting::ask);
  }
  // The cap itself: 4096 bytes are still read.
  TempDir folder;
  write_file(folder / "preview-settings.json", padded(R"({"reports":"off"})", 4096));
  EXPECT_EQ(read_setting(folder / "preview-settings.json"), Setting::off);
}

TEST(SettingsFolderFiles, APlantedPendingFileIsNoCrashAndGoes) {
  Watchdog watchdog;
  const std::string record = R"({"timestamp":"2026-03-07T10:11:12.345Z"})";
  for (const auto each : ALL) {
    SCOPED_TRACE(name_of(each));
    TempDir folder, elsewhere;
    const auto file = folder / "pending-report.json";
    plant(each, file, elsewhere.path(), record);
    EXPECT_EQ(take_pending(folder.path()), std::nullopt);
    // The name has to be free afterwards, or the same thing would be met again at the next start.
    EXPECT_FALSE(name_taken(file));
    // Only the link is removed; the file it points to keeps its content.
    if (each == Plant::link_to_file) {
      EXPECT_EQ(read_file(elsewhere / "target.json").value_or(""), record);
    }
  }
}

TEST(SettingsFolderFiles, TheSettingIsNotWrittenThroughALinkOrIntoAFifo) {
  Watchdog watchdog;
  // An ordinary open for writing would change the link's target, or wait on the FIFO for a reader
  // until the watchdog strikes.
  for (const auto each : {Plant::link_to_file, Plant::fifo}) {
    SCOPED_TRACE(name_of(each));
    TempDir folder, elsewhere;
    const auto file = folder / "preview-settings.json";
    // The target starts as "always" and the attempt writes "off", so a write through the link
    // would show.
    plant(each, file, elsewhere.path(), R"({"reports":"always"})");
    const auto written = write_setting(file, Setting::off);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().details().starts_with(file.string() + ": "))
        << written.error().details();
    if (each == Plant::link_to_file) {
      EXPECT_EQ(read_file(elsewhere / "target.json").value_or(""), R"({"reports":"always"})");
    }
  }
}

}  // namespace
