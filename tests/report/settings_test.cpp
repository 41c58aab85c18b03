#include <sys/stat.h>

#include <gtest/gtest.h>

#include "preview/report/folder.hpp"
#include "preview/report/settings.hpp"
#include "support/stand_in.hpp"

namespace {

using namespace std::string_view_literals;
using preview::ProblemKind;
using preview::report::read_setting;
using preview::report::Setting;
using preview::report::write_setting;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

TEST(ReadSetting, FileContents) {
  struct Case {
    std::string_view content;
    Setting expected;
  } cases[] = {
      {"{}", Setting::ask},
      {"{\"reports\": \"always\", \"theme\": \"dark\"}", Setting::always},
      {"{\"reports\": \"off\"}", Setting::off},
      {"  \n{\"reports\":\"always\"}\n\t ", Setting::always},
      {"{\"reports\": \"Always\"}", Setting::ask},
      {"", Setting::ask},
      {"not json", Setting::ask},
      {"[\"off\"]", Setting::ask},
      {"\"off\"", Setting::ask},
      {"{\"reports\": 1}", Setting::ask},
      {"{\"reports\": null}", Setting::ask},
      {"{\"reports\": \"off\"} {}", Setting::ask},
      {"{\"reports\": \"off\"}x", Setting::ask},
      {"{\"reports\": \"off\"}\0x"sv, Setting::ask},         // the reader takes a NUL for the end
      {"\xEF\xBB\xBF{\"reports\": \"off\"}", Setting::ask},  // a byte-order mark is not white space
      {"\xEF\xBB\xBF \n{\"reports\": \"off\"}", Setting::ask},
      {"{\"reports\": \"off\", \"x\": \"\xff\"}", Setting::ask},  // not UTF-8
  };
  TempDir folder;
  for (const auto& c : cases) {
    write_file(folder / "preview-settings.json", c.content);
    EXPECT_EQ(read_setting(folder / "preview-settings.json"), c.expected) << c.content;
  }
}

TEST(ReadSetting, NoFileOrAFolderInItsPlaceReadsAsAsk) {
  TempDir folder;
  EXPECT_EQ(read_setting(folder / "preview-settings.json"), Setting::ask);
  std::filesystem::create_directory(folder / "preview-settings.json");
  EXPECT_EQ(read_setting(folder / "preview-settings.json"), Setting::ask);
}

TEST(WriteSetting, ExactBytesInAFolderThatDoesNotExistYet) {
  TempDir root;
  const auto file = root / "a" / "b" / "preview-settings.json";
  ASSERT_TRUE(write_setting(file, Setting::off));
  const auto bytes = read_file(file).value_or("");
  EXPECT_EQ(bytes, "{\n  \"reports\": \"off\"\n}");
  EXPECT_EQ(bytes.size(), 22u);
  EXPECT_EQ(read_setting(file), Setting::off);

  for (const auto setting : {Setting::always, Setting::ask, Setting::off}) {
    ASSERT_TRUE(write_setting(file, setting));
    EXPECT_EQ(read_setting(file), setting);
  }
  EXPECT_EQ(read_file(file).value_or(""), "{\n  \"reports\": \"off\"\n}");
}

// Under umask 000 every folder made and the file are the person's alone, and so is a file an
// older build left open to all.
TEST(WriteSetting, FolderAndFileArePrivateWhateverTheUmask) {
  TempDir root;
  const auto folder = root / "config" / "com.orrinapp.preview";
  const auto file = folder / "preview-settings.json";
  const mode_t before = ::umask(0);
  const auto written = write_setting(file, Setting::always);
  ::chmod(file.c_str(), 0666);
  const auto again = write_setting(file, Setting::off);
  ::umask(before);
  ASSERT_TRUE(written);
  ASSERT_TRUE(again);
  const auto mode = [](const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  };
  EXPECT_EQ(mode(root / "config"), 0700u);
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(mode(file), 0600u);
  EXPECT_EQ(read_setting(file), Setting::off);
}

TEST(WriteSetting, ReplacesALongerFileWhole) {
  TempDir root;
  const auto file = root / "preview-settings.json";
  write_file(file, "{\n  \"reports\": \"always\",\n  \"other\": \"a long value here\"\n}\n");
  ASSERT_TRUE(write_setting(file, Setting::off));
  EXPECT_EQ(read_file(file).value_or(""), "{\n  \"reports\": \"off\"\n}");
}

TEST(WriteSetting, FolderPathTakenByAPlainFile) {
  TempDir root;
  const auto taken = root / "com.orrinapp.preview";
  write_file(taken, "not a folder");
  const auto written = write_setting(taken / "preview-settings.json", Setting::off);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), ProblemKind::unexpected);
  EXPECT_EQ(written.error().message(), preview::GENERAL_MESSAGE);
  EXPECT_EQ(written.error().details(), taken.string() + ": File exists");
  EXPECT_EQ(read_file(taken).value_or(""), "not a folder");
}

TEST(WriteSetting, FileThatCannotBeWritten) {
  TempDir root;
  const auto file = root / "preview-settings.json";
  std::filesystem::create_directory(file);
  const auto written = write_setting(file, Setting::always);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().details(), file.string() + ": Is a directory");
}

TEST(SettingCommands, NeedTheFolder) {
  const auto read = preview::report::report_setting_in(std::nullopt);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().details(), "the app's settings folder isn't known yet");
  EXPECT_EQ(read.error().message(), preview::GENERAL_MESSAGE);
  const auto set = preview::report::set_report_setting_in(std::nullopt, Setting::off);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().details(), "the app's settings folder isn't known yet");
}

TEST(SettingCommands, ReadAgainEveryTime) {
  TempDir root;
  const auto folder = root / "settings";
  EXPECT_EQ(preview::report::report_setting_in(folder), Setting::ask);
  ASSERT_TRUE(preview::report::set_report_setting_in(folder, Setting::off));
  EXPECT_EQ(read_file(folder / "preview-settings.json").value_or("").size(), 22u);
  EXPECT_EQ(preview::report::report_setting_in(folder), Setting::off);
  write_file(folder / "preview-settings.json", "{\"reports\": \"always\"}");
  EXPECT_EQ(preview::report::report_setting_in(folder), Setting::always);
}

TEST(SettingNames, RoundTrip) {
  for (const auto setting : {Setting::ask, Setting::always, Setting::off})
    EXPECT_EQ(preview::report::setting_from(preview::report::setting_name(setting)), setting);
  EXPECT_EQ(preview::report::setting_from("Off"), std::nullopt);
}

// The folder is a process-wide cell: the first value stays.
TEST(Folder, IsSetOnce) {
  TempDir a, b;
  EXPECT_EQ(preview::report::folder(), std::nullopt);
  EXPECT_TRUE(preview::report::set_folder(a.path()));
  EXPECT_FALSE(preview::report::set_folder(b.path()));
  EXPECT_EQ(preview::report::folder(), a.path());
  const auto* paths = preview::report::detail::crash_paths();
  ASSERT_NE(paths, nullptr);
  EXPECT_EQ(paths->file, (a / "pending-report.json").string());
  EXPECT_EQ(paths->folders.back(), a.path().string());
}

}  // namespace
