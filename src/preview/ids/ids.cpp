/*
 * Makes random IDs and settles which one this computer uses. preview_id_in looks in the slot, then
 * in the store, and only then makes an ID, stores it and reads it back, all under the slot's lock.
 * The look must come before the add, because a store may choose where to write while it looks, as
 * LinuxStore does. A session ID takes the shorter path: it lives in its slot and never reaches a
 * store.
 */
#include "preview/ids/ids.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "runtime/fd.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"
#include "try/try.hpp"

namespace preview::ids {
namespace {

using text::fill;

constexpr std::size_t ID_BYTES = 16;

std::string error_text(int error) {
  return std::generic_category().message(error);
}

}  // namespace

bool is_id(std::string_view text) {
  // With the length fixed at 32 first, the loop needs to judge only the characters; uppercase A to
  // F is refused.
  if (text.size() != 2 * ID_BYTES) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<std::string> random_id() {
  return random_id(RANDOM_SOURCE.data());
}

Result<std::string> random_id(const char* source) {
  runtime::Fd fd(::open(source, O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(Problem::unexpected(fill(RANDOM_DETAILS, {error_text(errno)})));
  unsigned char bytes[ID_BYTES];
  std::size_t got = 0;
  int error = 0;
  // A read may give fewer bytes than asked, so the loop goes on from where it stopped. An
  // interrupted read is tried again; an end of the source leaves error at 0, which picks the other
  // wording below.
  while (got < ID_BYTES) {
    ssize_t n = ::read(fd.get(), bytes + got, ID_BYTES - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  fd.reset();
  if (got < ID_BYTES) {
    std::string why =
        error ? error_text(error) : "the source ended after " + std::to_string(got) + " bytes";
    return fail(Problem::unexpected(fill(RANDOM_DETAILS, {why})));
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string id;
  id.reserve(2 * ID_BYTES);
  for (unsigned char b : bytes) {
    // High half first: the byte 0xa7 becomes "a7", and 16 bytes become the 32 digits that is_id
    // accepts.
    id += HEX[b >> 4];
    id += HEX[b & 0x0f];
  }
  return id;
}

runtime::Task<Result<std::optional<std::string>>> find_id(IdStore& store) {
  CO_LET(stored, co_await store.find());
  if (!stored) co_return std::optional<std::string>();
  const std::string decoded = text::valid_utf8(*stored);
  const std::string_view trimmed = text::trim(decoded);
  // An item of the wrong shape is a failure, not none, so preview_id_in does not go on to make a
  // new ID over it.
  if (!is_id(trimmed)) co_return fail(Problem::unexpected(store.texts().shape));
  co_return std::optional<std::string>(trimmed);
}

runtime::Task<Result<void>> add_id(IdStore& store, std::string id) {
  Result<void> added = co_await store.add(std::move(id));
  co_return added;
}

runtime::Task<Result<std::string>> preview_id_in(runtime::Guarded<std::optional<std::string>>& slot,
                                                 IdStore& store, std::string* run_only) {
  auto held = co_await slot.lock();
  if (*held) co_return **held;

  CO_LET(found, co_await find_id(store));
  if (found) {
    *held = *found;
    co_return *found;
  }

  CO_LET(made, random_id());
  Result<void> added = co_await add_id(store, made);
  if (!added) {
    // Another copy of the app may have stored one meanwhile; that one is the truth then.
    CO_LET(theirs, co_await find_id(store));
    // Otherwise a read-only or missing home must not stop the interview: this run keeps the ID
    // it made.
    const std::string id = theirs ? *theirs : made;
    // The note is written only when no other copy's ID was found; if one was, the failed add no
    // longer matters.
    if (!theirs && run_only != nullptr)
      *run_only = fill(store.texts().run_only, {added.error().details()});
    *held = id;
    co_return id;
  }
  // What is stored is the truth, not what was made: the store may hold another's ID by now.
  CO_LET(again, co_await find_id(store));
  // The slot is still empty on this path, so the next call starts again from the store.
  if (!again) co_return fail(Problem::unexpected(store.texts().not_read_back));
  *held = *again;
  co_return *again;
}

runtime::Task<Result<std::string>> session_id_in(runtime::Guarded<std::optional<std::string>>& slot,
                                                 std::string source) {
  auto held = co_await slot.lock();
  if (!*held) {
    // A failed read returns from here with the slot unset, and a later call tries again.
    CO_LET(made, random_id(source.c_str()));
    *held = std::move(made);
  }
  co_return **held;
}

}  // namespace preview::ids
