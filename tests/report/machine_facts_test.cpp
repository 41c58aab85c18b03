/*
 * Runs the gathering of machine facts from end to end, with small shell scripts in place of
 * sw_vers and sysctl, and once with the facts of the Linux system itself. parts() gives the raw
 * texts of the programs, and gather turns such texts into the Machine that a report shows. Both
 * are asynchronous, so each test drives them with block_on on a small runtime.
 */
#include <gtest/gtest.h>

#include "preview/report/machine_facts.hpp"
#include "runtime/runtime.hpp"
#include "support/stand_in.hpp"

namespace {

using preview::report::Machine;
using preview::report::MachineParts;
using preview::report::ProgramFacts;
using test_support::TempDir;
using test_support::write_program;

// A stand-in sysctl answering the three names it is asked for, each from its own line.
std::string sysctl_body(const std::string& brand, const std::string& model,
                        const std::string& memory) {
  // The script insists on -n before the name and fails for a name it does not know, so a wrong
  // call shows up as a missing fact. The values are shell-quoted, which lets blanks and the empty
  // model through unchanged.
  return "[ \"$1\" = -n ] || exit 2\n"
         "case \"$2\" in\n"
         "  machdep.cpu.brand_string) printf '%s\\n' " +
         test_support::shell_quote(brand) +
         " ;;\n"
         "  hw.model) printf '%s\\n' " +
         test_support::shell_quote(model) +
         " ;;\n"
         "  hw.memsize) printf '%s\\n' " +
         test_support::shell_quote(memory) +
         " ;;\n"
         "  *) exit 1 ;;\n"
         "esac\n";
}

// Runtime and facts are new for each call, so a result cannot come from an earlier case.
Machine gather_with(const std::string& sw_vers, const std::string& sysctl) {
  runtime::Runtime rt(2);
  ProgramFacts facts(sw_vers, sysctl);
  return runtime::block_on(rt, preview::report::gather(facts));
}

TEST(ProgramFacts, TheFourProgramsWithStandInOutputs) {
  TempDir dir;
  const auto sw_vers =
      write_program(dir.path(), "sw_vers", "[ \"$1\" = -productVersion ] && echo 14.5 || exit 2\n");
  // The memory is in bytes: 68719476736 / 1073741824 gives 64 GB. In the last row the brand is cut
  // to 40 characters, and the unreadable memory "x" leaves the model standing alone.
  struct Case {
    std::string brand, model, memory;
    Machine expected;
  } cases[] = {
      {"Apple M2", "Mac14,2", "17179869184", {"14.5", "Apple M2", "Mac14,2, 16 GB"}},
      {"Apple M2", "", "17179869184", {"14.5", "Apple M2", "16 GB"}},
      {"Apple M2\u2122 Max", "Mac14,6", "68719476736", {"14.5", "Apple M2 Max", "Mac14,6, 64 GB"}},
      {"Apple M2 Ultra with a very long brand name of sixty chars!",
       "Mac14,14",
       "x",
       {"14.5", "Apple M2 Ultra with a very long brand na", "Mac14,14"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.brand);
    const auto sysctl =
        write_program(dir.path(), "sysctl", sysctl_body(c.brand, c.model, c.memory));
    EXPECT_EQ(gather_with(sw_vers.string(), sysctl.string()), c.expected);
  }
}

TEST(ProgramFacts, ProgramsThatFailGiveEmptyTexts) {
  TempDir dir;
  // Both scripts print a good version before they fail, so the empty texts below show that output
  // is thrown away after a non-zero exit or a signal. The third program of the loop does not exist
  // at all.
  const auto failing = write_program(dir.path(), "failing", "echo 14.5; exit 1\n");
  const auto killed = write_program(dir.path(), "killed", "echo 14.5; kill -9 $$\n");
  runtime::Runtime rt(2);
  for (const auto& program : {failing, killed, dir / "missing"}) {
    ProgramFacts facts(program.string(), program.string());
    EXPECT_EQ(runtime::block_on(rt, facts.parts()), (MachineParts{"", "", "", ""})) << program;
    // gather replaces the empty texts: "0" for the version, "unknown" for chip and machine.
    EXPECT_EQ(gather_with(program.string(), program.string()),
              (Machine{"0", "unknown", "unknown"}));
  }
}

TEST(ProgramFacts, OutputIsDecodedAndTrimmed) {
  TempDir dir;
  const auto sw_vers = write_program(dir.path(), "sw_vers", "printf '  14.5\\n\\n'\n");
  // Octal 377 is the byte 0xFF, which cannot occur in UTF-8. It becomes one replacement character,
  // and the text around it is kept.
  const auto sysctl = write_program(dir.path(), "sysctl", "printf 'Apple \\377M2\\n'\n");
  runtime::Runtime rt(2);
  ProgramFacts facts(sw_vers.string(), sysctl.string());
  const auto parts = runtime::block_on(rt, facts.parts());
  EXPECT_EQ(parts.version, "14.5");
  EXPECT_EQ(parts.brand, "Apple \uFFFDM2");
}

TEST(LinuxFacts, ThroughTheFacility) {
  runtime::Runtime rt(2);
  preview::report::LinuxFacts facts;
  const auto machine = runtime::block_on(rt, preview::report::gather(facts));
  // A product name or a readable memory size is enough to pass, so this holds on machines that
  // lack one of them.
  EXPECT_NE(machine.machine, "unknown");
}

}  // namespace
