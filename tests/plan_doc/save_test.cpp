/*
 * Tests saving a document under the first free name in a folder, on the real file system. The
 * plain cases call save_new_file directly and look at names, contents and errors. The full disk
 * and the sudden kill need a process of their own, so those tests run a helper program and judge
 * by its output or by what it left in the folder. One hook, shared by the whole process, forces
 * the way that uses a hidden file.
 */
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "preview/plan_doc/save.hpp"
#include "support/stand_in.hpp"

namespace {

using preview::plan_doc::numbered_name;
using preview::plan_doc::save_new_file;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

TEST(NumberedName, Table) {
  struct Case {
    const char* name;
    std::uint64_t n;
    const char* expected;
  } cases[] = {
      {"My app plan.md", 1, "My app plan.md"},
      {"My app plan.md", 2, "My app plan 2.md"},
      {"My app plan.md", 12, "My app plan 12.md"},
      {"notes.txt", 2, "notes.txt 2.md"},
      {".md", 2, " 2.md"},
      {"md", 2, "md 2.md"},
      {"plan.md.md", 3, "plan.md 3.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(numbered_name(c.name, c.n), c.expected) << c.name;
}

TEST(SaveNewFile, FirstFreeNameAndNothingReplaced) {
  struct Case {
    std::vector<std::string> existing;
    std::string expected;
  } cases[] = {
      {{}, "My app plan.md"},
      {{"My app plan.md"}, "My app plan 2.md"},
      {{"My app plan.md", "My app plan 2.md"}, "My app plan 3.md"},
      {{"My app plan.md", "My app plan 2.md", "My app plan 3.md"}, "My app plan 4.md"},
      // A gap is filled before going on.
      {{"My app plan.md", "My app plan 3.md"}, "My app plan 2.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    TempDir folder;
    // Each earlier file holds its own name as text, so the loop at the end can tell if any was
    // overwritten or swapped.
    for (const auto& name : c.existing) write_file(folder / name, "earlier " + name);
    const auto saved = save_new_file(folder.path(), "My app plan.md", "# The plan\n");
    ASSERT_TRUE(saved) << saved.error().details();
    EXPECT_EQ(*saved, folder / c.expected);
    EXPECT_EQ(read_file(*saved).value_or(""), "# The plan\n");
    for (const auto& name : c.existing)
      EXPECT_EQ(read_file(folder / name).value_or(""), "earlier " + name);
  }
}

TEST(SaveNewFile, SavingTwiceGivesTwoFiles) {
  TempDir folder;
  ASSERT_EQ(save_new_file(folder.path(), "Recipe box plan.md", "one"),
            folder / "Recipe box plan.md");
  ASSERT_EQ(save_new_file(folder.path(), "Recipe box plan.md", "two"),
            folder / "Recipe box plan 2.md");
  EXPECT_EQ(read_file(folder / "Recipe box plan.md").value_or(""), "one");
  EXPECT_EQ(read_file(folder / "Recipe box plan 2.md").value_or(""), "two");
}

// The link points at nothing, so a check that follows links would call the first name free. The
// name still counts as taken, the directory takes the second, and the save lands on 3.
TEST(SaveNewFile, ALinkInTheWayIsNeitherFollowedNorReplaced) {
  TempDir folder;
  std::filesystem::create_symlink(folder / "elsewhere.md", folder / "My app plan.md");
  std::filesystem::create_directory(folder / "My app plan 2.md");
  const auto saved = save_new_file(folder.path(), "My app plan.md", "text");
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, folder / "My app plan 3.md");
  // Writing through the link would have created this file.
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere.md"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "My app plan.md"));
}

TEST(SaveNewFile, AFolderThatCannotBeWrittenIsAnExportProblem) {
  TempDir root;
  write_file(root / "file", "a plain file");
  struct Case {
    std::filesystem::path folder;
    std::string error;
  } cases[] = {
      {root / "file", "Not a directory"},
      {root / "missing", "No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto saved = save_new_file(c.folder, "My app plan.md", "text");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind(), preview::ProblemKind::export_);
    EXPECT_EQ(saved.error().message(),
              "I couldn't save the file there. Try again with another folder.");
    // The details name the first path tried, without a number, followed by the system's own error
    // text.
    EXPECT_EQ(saved.error().details(), (c.folder / "My app plan.md").string() + ": " + c.error);
  }
  EXPECT_EQ(read_file(root / "file").value_or(""), "a plain file");
}

// A real full disk: a 64 KiB tmpfs in a mount namespace of the child's own.
TEST(SaveNewFile, AFullDiskIsAnExportProblemLeavesNothingAndTheNextSaveWorks) {
  TempDir folder;
  // The child mounts over this folder only in its own namespace, so the disk it fills is not seen
  // by this process.
  const std::string command = std::string(FULL_DISK_CHILD) + " '" + folder.path().string() + "'";
  FILE* child = ::popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char chunk[512];
  while (const auto got = ::fread(chunk, 1, sizeof chunk, child)) output.append(chunk, got);
  const int status = ::pclose(child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // 77 is the child's status for a machine where it can't mount, which skips the test instead of
  // failing it.
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
  ASSERT_EQ(WEXITSTATUS(status), 0) << output;
  // The child leaves about 8 KiB free, too little for 20000 bytes, so the first save fails and
  // leaves no file. With the filler gone the same document fits in 64 KiB and gets the plain name.
  EXPECT_EQ(output, "full: " + (folder / "My app plan.md").string() +
                        ": No space left on device\nleft: no\nagain: My app plan.md 20000\n");
}

// The names a folder holds, hidden ones too.
std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// A child killed at each step of a save, with the file kept nameless and with a hidden name:
// the document is whole under its name or not there, and the next save takes the name itself.
TEST(SaveNewFile, AKillAtAnyStepLeavesTheDocumentWholeOrAbsent) {
  struct Step {
    std::string name;
    bool saved;  // the document has its name once the child is killed there
  };
  // The names are the steps the save reports to its hook, in order. Only at named does the
  // document already have its place in the folder.
  const std::vector<Step> steps = {
      {"created", false}, {"written", false}, {"synced", false}, {"named", true}};
  // The child compares this word with "named"; any other word leaves its hook off.
  for (const std::string mode : {"nameless", "named"}) {
    // One small document and one of 24 MiB (24 shifted left by 20 bits, 25165824 bytes).
    for (const std::size_t bytes : {std::size_t{1700}, std::size_t{24} << 20}) {
      for (const auto& step : steps) {
        SCOPED_TRACE(mode + " " + std::to_string(bytes) + " " + step.name);
        TempDir folder;
        const std::string size = std::to_string(bytes);
        // The pointers borrow from strings that live until the child has been waited for, and the
        // closing null marks the end of the list.
        std::vector<const char*> argv = {KILLED_SAVE_CHILD, folder.path().c_str(),
                                         step.name.c_str(), size.c_str(),
                                         mode.c_str(),      nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, KILLED_SAVE_CHILD, nullptr, nullptr,
                                const_cast<char* const*>(argv.data()), environ),
                  0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A normal exit would mean that the child never came to the step, so the rest of the case
        // would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        std::set<std::string> documents;
        for (const auto& name : names_in(folder.path())) {
          // Names with a leading dot are left out because a killed save may leave its hidden file
          // behind in the named mode.
          if (!name.starts_with(".")) documents.insert(name);
        }
        if (step.saved) {
          ASSERT_EQ(documents, std::set<std::string>{"My app plan.md"});
          EXPECT_EQ(read_file(folder / "My app plan.md").value_or(""), std::string(bytes, 'd'));
        } else {
          EXPECT_TRUE(documents.empty());
          // Nothing at all is left where the file system holds files without names.
          if (mode == "nameless") {
            EXPECT_TRUE(names_in(folder.path()).empty());
          }
        }
        const auto next = save_new_file(folder.path(), "My app plan.md", "next");
        ASSERT_TRUE(next) << next.error().details();
        // Leftovers from the kill must not use up a name: the next save gets number 2 only when
        // the killed one had already placed its document.
        EXPECT_EQ(next->filename(), step.saved ? "My app plan 2.md" : "My app plan.md");
      }
    }
  }
}

TEST(SaveNewFile, TheHiddenFileWayAlsoNeverReplacesAndFollowsTheUmask) {
  // The hook and the umask belong to the whole process. Both are put back before the first ASSERT,
  // which returns at once on failure and would leave them set for later tests.
  preview::plan_doc::detail::save_hooks.named_only = true;
  TempDir folder;
  write_file(folder / "My app plan.md", "earlier");
  const mode_t before = ::umask(027);
  const auto saved = save_new_file(folder.path(), "My app plan.md", "text");
  ::umask(before);
  preview::plan_doc::detail::save_hooks.named_only = false;
  ASSERT_TRUE(saved) << saved.error().details();
  EXPECT_EQ(*saved, folder / "My app plan 2.md");
  EXPECT_EQ(read_file(folder / "My app plan.md").value_or(""), "earlier");
  EXPECT_EQ(read_file(*saved).value_or(""), "text");
  struct stat info {};
  ASSERT_EQ(::stat(saved->c_str(), &info), 0);
  // A file asked for with mode 0666 under the umask 027 ends up as 0640.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // The hidden file must be gone after a save that worked.
  EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"My app plan.md", "My app plan 2.md"}));
}

}  // namespace
