/*
 * Checks the store used on Linux, which keeps the ID through secret-tool, or in the file mac-id in
 * the settings folder when no Secret Service answers. A logging script takes the tool's place, so
 * a test can tell which of the two was used, and launch starts with an empty slot, so the ID has
 * to come from the store. The file is then tried against other processes: writers that save and
 * delete it in a loop, and one killed in the middle of a save.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "ids/stand_ins.hpp"
#include "preview/ids/ids.hpp"
#include "runtime/runtime.hpp"

extern char** environ;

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
  // Arguments show in process listings, so the ID mustn't be part of one, not even inside a longer
  // text.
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
  // An absent item also ends with exit 1, but silently; the message is what makes this a problem.
  const Case cases[] = {
      {"echo 'secret-tool: Cannot create an item in a locked collection' >&2; exit 1", "",
       "reading this computer's preview ID ended with Some(1): secret-tool: Cannot "
       "create an item in a locked collection"},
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
    // Quoted because one message has $DISPLAY in it, which the script's shell would otherwise
    // expand.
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
  EXPECT_EQ(
      runtime::block_on(rt, find_id(file)).error(),
      Problem::unexpected("the preview ID kept on this computer isn't in the expected shape"));
}

// What is in the ID file's place is judged at once: nothing waits on a FIFO, follows a link or
// reads a huge file, and each gives its problem.
TEST_F(IdsLinuxStore, AnythingButASmallFileInTheIdFilesPlaceIsAProblemAtOnce) {
  StandIn tool;
  ids_test::make_secret_tool(tool);
  const std::string path = id_file().string();
  struct Case {
    std::string what;
    // An ASSERT in one of these returns from the lambda only, so the test goes on after a failed
    // plant.
    std::function<void()> plant;
    std::string why;
  };
  // Opening a FIFO to read normally waits for a writer. "Too many levels of symbolic links" is the
  // text of ELOOP, which open gives for a link it was told not to follow. 4097 bytes is one past
  // the limit.
  const std::vector<Case> cases = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
      {"folder", [&] { std::filesystem::create_directory(path); }, "not a regular file"},
      {"link", [&] { std::filesystem::create_symlink(settings / "elsewhere", path); },
       "Too many levels of symbolic links"},
      {"huge", [&] { test_support::write_file(path, std::string(4097, 'a')); },
       "longer than 4096 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The link's target holds a good ID, so following the link would succeed and fail the test.
    test_support::write_file(settings / "elsewhere", KNOWN + "\n");
    c.plant();
    LinuxStore store(settings.path(), tool.program);
    const auto started = std::chrono::steady_clock::now();
    auto got = launch(store);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), Problem::unexpected("reading " + path + ": " + c.why));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // The file is looked at before the tool, so a problem there starts no process.
    EXPECT_TRUE(tool.runs().empty());
    // Frees the name for the next plant; a link is removed without touching its target.
    std::filesystem::remove_all(path);
  }
}

// A settings folder that cannot be written (a read-only or missing home): the run keeps an ID
// of its own, says so in the note, and asks for the same one all run long.
TEST_F(IdsLinuxStore, AnIdThatCannotBeKeptIsThisRunsOwn) {
  StandIn tool;
  ids_test::make_secret_tool(tool,
                             "echo 'Cannot autolaunch D-Bus without X11 $DISPLAY' >&2; exit 1");
  // A plain file as the parent makes creating the folder fail even for root, whom permission bits
  // wouldn't stop.
  test_support::write_file(settings / "plain-file", "");
  LinuxStore store(settings / "plain-file" / "inner", tool.program);
  Slot slot;
  std::string note;
  auto id = runtime::block_on(rt, preview_id_in(slot, store, &note));
  ASSERT_TRUE(id.has_value()) << id.error().details();
  EXPECT_TRUE(is_id(*id));
  EXPECT_EQ(note,
            "this computer's preview ID couldn't be kept, so this run uses one of its own (nothing "
            "to do about it): saving this computer's preview ID: Not a directory");
  std::string again;
  EXPECT_EQ(runtime::block_on(rt, preview_id_in(slot, store, &again)), *id);
  EXPECT_EQ(again, "");
  for (const auto& text : {note}) {
    EXPECT_EQ(text.find("Mac"), std::string::npos);
    EXPECT_EQ(text.find("Keychain"), std::string::npos);
  }
}

// A process saving id over and over in folder until it is killed, or once with a mode.
pid_t start_writer(const std::filesystem::path& folder, const std::string& id,
                   std::string mode = "loop") {
  // argv wants writable char pointers, so the values are copied into local strings, which only
  // have to last until posix_spawn returns.
  std::string program = ID_WRITER, where = folder.string(), value = id;
  // The writer looks for "killed-writing" only; "loop" or another word makes it save until killed.
  char* argv[] = {program.data(), where.data(), value.data(), mode.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, ID_WRITER, nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

// Needs a pid above 0: kill with -1, which start_writer gives on failure, would signal every
// process the user may signal. Waiting reaps the child and makes sure it has stopped touching the
// folder.
void kill_writer(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// What another copy of the app may see: no file, or one of the IDs whole.
bool whole_or_none(const std::optional<std::string>& seen, const std::vector<std::string>& ids) {
  if (!seen) return true;
  // The newline belongs to a whole ID, so an empty file or 32 digits without it count as torn.
  for (const auto& id : ids)
    if (*seen == id + "\n") return true;
  return false;
}

TEST_F(IdsLinuxStore, ACopyReadingWhileTwoOthersSaveSeesNoFileOrAWholeId) {
  const std::string other = "fedcba9876543210fedcba9876543210";
  const pid_t first = start_writer(settings.path(), KNOWN);
  const pid_t second = start_writer(settings.path(), other);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  int opened = 0, torn = 0;
  std::string last;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    auto seen = test_support::read_file(id_file());
    if (!seen) continue;
    ++opened;
    if (!whole_or_none(seen, {KNOWN, other})) {
      ++torn;
      last = *seen;
    }
  }
  kill_writer(first);
  kill_writer(second);
  // Without one successful read the torn count would be 0 and prove nothing.
  EXPECT_GT(opened, 0);
  EXPECT_EQ(torn, 0) << "last seen: \"" << last << '"';
}

TEST_F(IdsLinuxStore, AWriterKilledBetweenCreatingAndWritingLeavesNoFile) {
  const pid_t writer = start_writer(settings.path(), KNOWN, "killed-writing");
  ASSERT_GT(writer, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  // With a file-size limit of 0 the first write raises SIGXFSZ, which ends the process by default.
  // A save that got past it would exit with 2 instead, and the test would prove nothing about a
  // kill.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  // A save that created the file under its final name would leave it here empty.
  EXPECT_FALSE(std::filesystem::exists(id_file()));
  // The next launch makes the ID as on a first launch.
  FileStore store(settings.path());
  auto found = runtime::block_on(rt, find_id(store));
  ASSERT_TRUE(found.has_value()) << found.error().details();
  EXPECT_EQ(*found, std::nullopt);
  ASSERT_TRUE(runtime::block_on(rt, add_id(store, KNOWN)).has_value());
  EXPECT_EQ(test_support::read_file(id_file()), KNOWN + "\n");
}

TEST_F(IdsLinuxStore, FileStoreInAFolderThatCannotBeMadeFails) {
  test_support::write_file(settings / "plain-file", "");
  FileStore file(settings / "plain-file" / "inner");
  // Called directly, the store reports the failure as a problem; preview_id_in turns the same text
  // into a note and goes on with an ID of its own.
  auto added = runtime::block_on(rt, add_id(file, KNOWN));
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().details(), "saving this computer's preview ID: Not a directory");
}

TEST_F(IdsLinuxStore, RealSecretToolWithNoSessionBusFallsBackToTheFile) {
  // A bus address that leads nowhere: the real tool must be read as "unreachable".
  const char* old_bus = ::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied because setenv may change the string getenv pointed to.
  std::optional<std::string> saved = old_bus ? std::optional<std::string>(old_bus) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (settings / "no-bus").string()).c_str(), 1);
  LinuxStore store(settings.path());
  auto id = launch(store);
  // Put back before the assertion below, which would return from the test and leave the false
  // address to the tests after it. A variable that wasn't set is removed, since an empty one isn't
  // the same.
  if (saved) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ASSERT_TRUE(id.has_value()) << id.error().details();
  EXPECT_EQ(test_support::read_file(id_file()), *id + "\n");
}

}  // namespace
