#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ids/stand_ins.hpp"
#include "preview/ids/ids.hpp"
#include "runtime/runtime.hpp"

namespace {

using namespace preview;
using namespace preview::ids;
using ids_test::StandIn;
using Slot = runtime::Guarded<std::optional<std::string>>;

const std::string KNOWN = "0123456789abcdef0123456789abcdef";
const std::vector<std::string> LOOKUP = {"lookup", "service", "com.orrinapp.preview", "account",
                                         "mac-id"};
const std::vector<std::string> STORE = {
    "store", "--label", "Orrin Preview", "service", "com.orrinapp.preview", "account", "mac-id"};

struct IdsLinuxStore : ::testing::Test {
  runtime::Runtime rt{2};
  test_support::TempDir settings;
  Result<std::string> launch(IdStore& store) {
    Slot slot;  // each launch starts with nothing held
    return runtime::block_on(rt, preview_id_in(slot, store));
  }
  std::filesystem::path id_file() const { return settings / "mac-id"; }
};

TEST_F(IdsLinuxStore, SecretServiceGetsTheIdOnStandardInputOnly) {
  StandIn tool;
  ids_test::make_secret_tool(tool);
  LinuxStore store(settings.path(), tool.program);

  auto id = launch(store);
  ASSERT_TRUE(id.has_value()) << id.error().details();
  auto runs = tool.runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].args, LOOKUP);
  EXPECT_EQ(runs[1].args, STORE);
  EXPECT_EQ(runs[1].input, *id);
  for (const auto& arg : runs[1].args) EXPECT_EQ(arg.find(*id), std::string::npos);
  EXPECT_EQ(runs[2].args, LOOKUP);
  EXPECT_FALSE(std::filesystem::exists(id_file()));

  EXPECT_EQ(launch(store), *id);
  EXPECT_EQ(tool.runs().size(), 4u);
}

TEST_F(IdsLinuxStore, SecretToolFailuresWithAMessageAreProblems) {
  struct Case {
    std::string lookup, store;
    std::string details;
  };
  const Case cases[] = {
      {"echo 'secret-tool: Cannot create an item in a locked collection' >&2; exit 1", "",
       "reading this Mac's preview ID from the Keychain ended with Some(1): secret-tool: Cannot "
       "create an item in a locked collection"},
      {"", "echo 'secret-tool: Cannot create an item in a locked collection' >&2; exit 1",
       "saving this Mac's preview ID in the Keychain: secret-tool: Cannot create an item in a "
       "locked collection"},
  };
  for (const auto& c : cases) {
    StandIn tool;
    ids_test::make_secret_tool(tool, c.lookup, c.store);
    LinuxStore store(settings.path(), tool.program);
    auto got = launch(store);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), Problem::unexpected(c.details));
    EXPECT_FALSE(std::filesystem::exists(id_file()));
  }
}

TEST_F(IdsLinuxStore, WithoutASecretServiceTheIdIsKeptInAPrivateFileAcrossLaunches) {
  for (std::string sign : {"secret-tool: Cannot autolaunch D-Bus without X11 $DISPLAY",
                           "secret-tool: Could not connect: No such file or directory",
                           "secret-tool: The name org.freedesktop.secrets was not provided by any "
                           ".service files"}) {
    test_support::TempDir folder;
    StandIn tool;
    ids_test::make_secret_tool(tool, "echo " + test_support::shell_quote(sign) + " >&2; exit 1");
    LinuxStore store(folder.path(), tool.program);

    auto first = launch(store);
    ASSERT_TRUE(first.has_value()) << sign << ": " << first.error().details();
    auto file = folder / "mac-id";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(test_support::read_file(file), *first + "\n");
    EXPECT_EQ(tool.runs().size(), 1u);  // the one lookup that found no Secret Service

    // The next launch reads the file and leaves the Secret Service alone.
    LinuxStore again(folder.path(), tool.program);
    EXPECT_EQ(launch(again), *first);
    EXPECT_EQ(tool.runs().size(), 1u);
  }
}

TEST_F(IdsLinuxStore, TheFileIsWrittenExclusively) {
  FileStore file(settings.path());
  test_support::write_file(id_file(), KNOWN + "\n");
  // Someone else's file is never overwritten; reading back gives their ID.
  ASSERT_TRUE(runtime::block_on(rt, add_id(file, "ffffffffffffffffffffffffffffffff")).has_value());
  EXPECT_EQ(test_support::read_file(id_file()), KNOWN + "\n");
  auto found = runtime::block_on(rt, find_id(file));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, std::optional<std::string>(KNOWN));

  test_support::write_file(id_file(), "garbage");
  EXPECT_EQ(runtime::block_on(rt, find_id(file)).error(), Problem::unexpected(SHAPE_DETAILS));
}

TEST_F(IdsLinuxStore, FileStoreInAFolderThatCannotBeMadeFails) {
  test_support::write_file(settings / "plain-file", "");
  FileStore file(settings / "plain-file" / "inner");
  auto added = runtime::block_on(rt, add_id(file, KNOWN));
  ASSERT_FALSE(added.has_value());
  EXPECT_TRUE(added.error().details().starts_with("saving this Mac's preview ID in the Keychain: "))
      << added.error().details();
}

TEST_F(IdsLinuxStore, RealSecretToolWithNoSessionBusFallsBackToTheFile) {
  // A bus address that leads nowhere: the real tool must be read as "unreachable".
  const char* old_bus = ::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::optional<std::string> saved = old_bus ? std::optional<std::string>(old_bus) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (settings / "no-bus").string()).c_str(), 1);
  LinuxStore store(settings.path());
  auto id = launch(store);
  if (saved) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ASSERT_TRUE(id.has_value()) << id.error().details();
  EXPECT_EQ(test_support::read_file(id_file()), *id + "\n");
}

}  // namespace
