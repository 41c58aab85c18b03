/*
 * Writes the shell scripts that take the place of security and secret-tool, and reads back the log
 * they leave. Both scripts log their arguments and input first, then work on one item kept in a
 * file. The caller's extra lines come ahead of the normal behaviour, so an exit in them replaces
 * it and the run is still logged. The log format is written in prologue and parsed in
 * StandIn::runs, so the two have to change together.
 */
#include "ids/stand_ins.hpp"

#include <sstream>

namespace ids_test {
namespace {

using test_support::shell_quote;

// Each run appends: its arguments one per line, then "--input", standard input, "--end".
std::string prologue(const StandIn& s) {
  std::string log = shell_quote(s.path("log"));
  std::string item = shell_quote(s.path("item"));
  // The shell's $(...) strips trailing newlines, so an x is added after the input and then taken
  // off, which keeps the input exact.
  return "log=" + log + "\nitem=" + item +
         "\ninput=$(cat; echo x)\ninput=${input%x}\n"
         "{ printf '%s\\n' \"$@\"; printf -- '--input\\n%s\\n--end\\n' \"$input\"; } >> \"$log\"\n";
}

}  // namespace

std::vector<Run> StandIn::runs() const {
  std::vector<Run> runs;
  auto text = test_support::read_file(dir / "log");
  if (!text) return runs;
  std::istringstream lines(*text);
  std::string line;
  Run run;
  bool in_input = false;
  while (std::getline(lines, line)) {
    if (line == "--end") {
      // Input "abc" is logged as one line and gathered as "abc\n", so the last newline goes; empty
      // input comes back as "" in the same way.
      if (!run.input.empty()) run.input.pop_back();  // the newline printf added
      runs.push_back(run);
      run = {};
      in_input = false;
    } else if (line == "--input" && !in_input) {
      in_input = true;
    } else if (in_input) {
      run.input += line + "\n";
    } else {
      run.args.push_back(line);
    }
  }
  return runs;
}

void StandIn::set_item(const std::string& value) const {
  test_support::write_file(dir / "item", value);
}

std::optional<std::string> StandIn::item() const {
  return test_support::read_file(dir / "item");
}

void make_security(StandIn& s, const std::string& extra_find, const std::string& extra_add) {
  // The for loop in the add branch leaves the last argument, the ID, in $last.
  std::string body = prologue(s) +
                     "case \"$1\" in\n"
                     "find-generic-password)\n" +
                     extra_find +
                     "\n  if [ -f \"$item\" ]; then cat \"$item\"; echo; exit 0; fi\n"
                     "  echo 'security: SecKeychainSearchCopyNext: The specified item could not "
                     "be found in the keychain.' >&2\n  exit 44;;\n"
                     "add-generic-password)\n" +
                     extra_add +
                     "\n  for last; do :; done\n  printf '%s' \"$last\" > \"$item\"\n  exit 0;;\n"
                     "esac\nexit 2";
  s.program = test_support::write_program(s.dir.path(), "security", body).string();
}

void make_secret_tool(StandIn& s, const std::string& extra_lookup, const std::string& extra_store) {
  // Silence with exit 1 is how an absent item shows here; the ID to save comes from standard
  // input.
  std::string body = prologue(s) +
                     "case \"$1\" in\n"
                     "lookup)\n" +
                     extra_lookup +
                     "\n  if [ -f \"$item\" ]; then cat \"$item\"; exit 0; fi\n  exit 1;;\n"
                     "store)\n" +
                     extra_store +
                     "\n  printf '%s' \"$input\" > \"$item\"\n  exit 0;;\n"
                     "esac\nexit 2";
  s.program = test_support::write_program(s.dir.path(), "secret-tool", body).string();
}

}  // namespace ids_test
