/*
 * Checks how raw texts about a computer become the three short texts of a Machine, and where the
 * raw texts come from on Linux. linux_parts reads them from four system files and leaves a text
 * empty when it finds no usable entry. Machine::from_parts then filters, shortens and joins them,
 * with "0" or "unknown" for what is empty. The character filter, plain, has a table of its own.
 */
#include <gtest/gtest.h>

#include "preview/report/linux_facts.hpp"
#include "preview/report/machine.hpp"
#include "support/stand_in.hpp"

namespace preview::report {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Machine. Without it a failed comparison would print raw bytes.
void PrintTo(const Machine& m, std::ostream* out) {
  *out << "{" << m.macos_version << " | " << m.chip << " | " << m.machine << "}";
}
}  // namespace preview::report

namespace {

using preview::report::Machine;

using preview::report::plain;

TEST(MachineFromParts, Table) {
  const std::string sixty = "Intel Xeon Platinum 8480 Processor with a very long brand na";
  // The first 40 characters end with the blank after "with", so trimming after the cut leaves 39
  // in the expected text.
  ASSERT_EQ(sixty.size(), 60u);
  // Memory is a decimal count of bytes that has to fit 64 bits: 18446744073709551616 is 2^64, one
  // too many. One leading plus is accepted, a second is not. The version filter joins what it
  // keeps, so "14.5 (23F79)" gives 14.5, 23 and 79 in a row, "14.52379". Dropped characters do not
  // count towards the 40, as the row with the ® signs and the plus shows. The model is cut before
  // ", 16 GB" is added, so the machine text can be longer than 40.
  struct Case {
    const char *version, *brand, *model, *memory;
    Machine expected;
  } cases[] = {
      {"14.5\n", "Apple M2", "Mac14,2", "17179869184", {"14.5", "Apple M2", "Mac14,2, 16 GB"}},
      {"14.5", "Apple M2", "", "17179869184", {"14.5", "Apple M2", "16 GB"}},
      {" 14.5 ", "Apple M2", "Mac14,2", "+17179869184\n", {"14.5", "Apple M2", "Mac14,2, 16 GB"}},
      // Whole gibibytes, the fraction dropped.
      {"14", "Apple M2", "Mac14,2", "17179869183", {"14", "Apple M2", "Mac14,2, 15 GB"}},
      {"14", "Apple M2", "Mac14,2", "1073741823", {"14", "Apple M2", "Mac14,2, 0 GB"}},
      // A memory size that does not parse leaves the model alone, or unknown.
      {"14", "Apple M2", "Mac14,2", "", {"14", "Apple M2", "Mac14,2"}},
      {"14", "Apple M2", "Mac14,2", "-5", {"14", "Apple M2", "Mac14,2"}},
      {"14", "Apple M2", "Mac14,2", "16 GB", {"14", "Apple M2", "Mac14,2"}},
      {"14", "Apple M2", "Mac14,2", "++1", {"14", "Apple M2", "Mac14,2"}},
      {"14", "Apple M2", "Mac14,2", "18446744073709551616", {"14", "Apple M2", "Mac14,2"}},
      {"14", "Apple M2", "", "x", {"14", "Apple M2", "unknown"}},
      {"", "", "", "", {"0", "unknown", "unknown"}},
      // Version: digits and dots only, at most eleven of them.
      {"Version 14.5 (23F79)", "", "", "", {"14.52379", "unknown", "unknown"}},
      {"10.15.7.1.2.3.4.5", "", "", "", {"10.15.7.1.2", "unknown", "unknown"}},
      {"beta", "", "", "", {"0", "unknown", "unknown"}},
      // A trademark sign and other non-ASCII characters are dropped.
      {"14", "Apple M2\u2122 Pro", "", "", {"14", "Apple M2 Pro", "unknown"}},
      {"14",
       "Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz",
       "",
       "",
       {"14", "Intel(R) Core(TM) i7-9750H CPU  2.60GHz", "unknown"}},
      {"14", "\u2122\u00ae", "", "", {"14", "unknown", "unknown"}},
      // A brand of 60 characters keeps its first 40 kept characters, trimmed again.
      {"14", sixty.c_str(), "", "", {"14", "Intel Xeon Platinum 8480 Processor with", "unknown"}},
      {"14",
       "Intel® Xeon® Platinum 8480+ Processor at 2.0GHz, 56 cores",
       "",
       "",
       {"14", "Intel Xeon Platinum 8480 Processor at 2.", "unknown"}},
      {"14",
       "Apple M2",
       "MacBookPro18,3 (a model name longer than forty characters)",
       "17179869184",
       {"14", "Apple M2", "MacBookPro18,3 (a model name longer than, 16 GB"}},
  };
  for (const auto& c : cases) {
    // Many rows share version and brand, so the trace names all four inputs.
    SCOPED_TRACE(std::string(c.version) + " | " + c.brand + " | " + c.model + " | " + c.memory);
    EXPECT_EQ(Machine::from_parts(c.version, c.brand, c.model, c.memory), c.expected);
  }
}

TEST(Plain, Table) {
  // Besides letters, digits and blanks, the rows keep ( ) , _ . and -, while a slash, a backslash
  // and a semicolon vanish without a blank in their place. With limit 3, "ab  cd" is cut to "ab"
  // and a blank, and the blank goes too.
  struct Case {
    const char* text;
    std::size_t limit;
    const char* expected;
  } cases[] = {
      {"  Apple M2  ", 40, "Apple M2"},
      {"a/b\\c;d", 40, "abcd"},
      {"(x), y_z.-", 40, "(x), y_z.-"},
      {"abcdef", 3, "abc"},
      {"ab  cd", 3, "ab"},         // trimmed again after the cut
      {"\u00e9t\u00e9", 40, "t"},  // non-ASCII dropped, not counted
      {"\u3000x\u3000", 40, "x"},  // Unicode white space at the ends
      {"", 40, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plain(c.text, c.limit), c.expected) << c.text;
}

TEST(LinuxFacts, FromTheSystemFiles) {
  test_support::TempDir folder;
  test_support::write_file(folder / "os-release",
                           "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian "
                           "GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n");
  // The entry "model" comes before "model name" and must not be taken for it. Of the two
  // processors the first one counts.
  test_support::write_file(folder / "cpuinfo",
                           "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 158\n"
                           "model name\t: Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz\n\n"
                           "processor\t: 1\nmodel name\t: something else\n");
  test_support::write_file(folder / "product", "ThinkPad X1 Carbon\n");
  // The file counts in units of 1024 bytes: 16777216 * 1024 = 17179869184, the number expected
  // below.
  test_support::write_file(folder / "meminfo",
                           "MemTotal:       16777216 kB\nMemFree:         1000 kB\n");
  // The sources are given by position: system release, processor, product, memory.
  const preview::report::LinuxSources sources{folder / "os-release", folder / "cpuinfo",
                                              folder / "product", folder / "meminfo"};
  const auto parts = preview::report::linux_parts(sources);
  // The parts still hold the "@" of the processor name. It goes only in from_parts, which leaves
  // two blanks where it stood.
  EXPECT_EQ(parts, (preview::report::MachineParts{"12", "Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz",
                                                  "ThinkPad X1 Carbon", "17179869184"}));
  EXPECT_EQ(
      Machine::from_parts(parts.version, parts.brand, parts.model, parts.memory),
      (Machine{"12", "Intel(R) Core(TM) i7-9750H CPU  2.60GHz", "ThinkPad X1 Carbon, 16 GB"}));
}

TEST(LinuxFacts, MissingFilesAndEntriesGiveEmptyTexts) {
  test_support::TempDir folder;
  // Single quotes around a value are removed like double ones, and the entry need not come first.
  test_support::write_file(folder / "os-release", "ID=debian\nVERSION_ID='12.5'\n");
  // A size that is not a number counts as missing, just like the two files that do not exist.
  test_support::write_file(folder / "meminfo", "MemTotal: lots\n");
  const preview::report::LinuxSources sources{folder / "os-release", folder / "none",
                                              folder / "none", folder / "meminfo"};
  EXPECT_EQ(preview::report::linux_parts(sources),
            (preview::report::MachineParts{"12.5", "", "", ""}));
}

// The real files of this machine: whatever they hold, the memory size reads as a number.
TEST(LinuxFacts, ThisMachine) {
  const auto parts = preview::report::linux_parts();
  // This has to stop the test, because std::stoull throws on an empty text.
  ASSERT_FALSE(parts.memory.empty());
  EXPECT_GT(std::stoull(parts.memory), 0u);
  const auto machine = Machine::from_parts(parts.version, parts.brand, parts.model, parts.memory);
  // The size is shown with or without a product name, so the test does not depend on the machine
  // having one.
  EXPECT_NE(machine.machine.find(" GB"), std::string::npos) << machine.machine;
}

}  // namespace
