// The macOS store: the login Keychain through /usr/bin/security. Only the macOS programs (and
// its contract test) are built with it.
#include <string>
#include <vector>

#include "preview/ids/store.hpp"
#include "runtime/child.hpp"
#include "runtime/exit_code.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"

namespace preview::ids {
namespace {

using text::fill;

constexpr int SECURITY_NO_ITEM = 44;

// The tool's error output as one piece of a message: made valid UTF-8, and without the line break
// at its end.
std::string error_of(const runtime::ChildExit& exit) {
  return std::string(text::trim(text::valid_utf8(exit.err)));
}

}  // namespace

KeychainStore::KeychainStore(std::string program) : program_(std::move(program)) {}

runtime::Task<Result<std::optional<std::string>>> KeychainStore::find() {
  std::vector<std::string> args = {"find-generic-password", "-s", std::string(SERVICE), "-a",
                                   std::string(ACCOUNT),    "-w"};
  auto ran = co_await runtime::run_child(program_, std::move(args), "");
  if (!ran)
    co_return fail(Problem::unexpected(fill(RUNNING_DETAILS, {program_, ran.error().text})));
  // The output is passed on as printed, line break included; find_id trims it and checks its
  // shape.
  if (ran->code == 0) co_return std::optional<std::string>(std::move(ran->out));
  // No item is an answer, not a failure: it is what lets preview_id_in make a first ID.
  if (ran->code == SECURITY_NO_ITEM) co_return std::optional<std::string>();
  co_return fail(Problem::unexpected(
      fill(texts().reading_ended, {runtime::exit_code_text(ran->code), error_of(*ran)})));
}

runtime::Task<Result<void>> KeychainStore::add(std::string id) {
  // Without -U, security refuses to replace an item that exists, so an ID stored meanwhile by
  // another copy of the app stays. preview_id_in then gets a failure here, looks again and takes
  // that ID.
  std::vector<std::string> args = {"add-generic-password", "-s", std::string(SERVICE), "-a",
                                   std::string(ACCOUNT),   "-w", std::move(id)};
  auto ran = co_await runtime::run_child(program_, std::move(args), "");
  if (!ran)
    co_return fail(Problem::unexpected(fill(RUNNING_DETAILS, {program_, ran.error().text})));
  // Any exit code but 0 counts as not saved; the problem carries the tool's own words and not the
  // code.
  if (ran->code != 0) co_return fail(Problem::unexpected(fill(texts().saving, {error_of(*ran)})));
  co_return Result<void>();
}

}  // namespace preview::ids
