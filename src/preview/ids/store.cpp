#include "preview/ids/store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "runtime/child.hpp"
#include "runtime/exit_code.hpp"
#include "runtime/fd.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"

namespace preview::ids {
namespace {

using runtime::exit_code_text;
using text::fill;

constexpr int SECRET_TOOL_NO_ITEM = 1;

// What GLib says, in the C locale, when there is no session bus or no Secret Service on it.
constexpr std::array UNREACHABLE_SIGNS = {
    std::string_view("Cannot autolaunch D-Bus"),
    std::string_view("Cannot spawn a message bus"),
    std::string_view("Could not connect:"),
    std::string_view("Error spawning command line"),
    std::string_view("was not provided by any .service files"),
    std::string_view("org.freedesktop.DBus.Error.ServiceUnknown"),
    std::string_view("org.freedesktop.DBus.Error.NoServer"),
    std::string_view("org.freedesktop.DBus.Error.Spawn"),
};

std::string error_text(int error) {
  return std::generic_category().message(error);
}

std::string trimmed(const std::string& bytes) {
  return std::string(text::trim(text::valid_utf8(bytes)));
}

Problem could_not_run(std::string_view program, const runtime::ChildError& error) {
  return Problem::unexpected(fill(RUNNING_DETAILS, {program, error.text}));
}

Problem reading_ended(const StoreTexts& texts, const runtime::ChildExit& exit) {
  return Problem::unexpected(
      fill(texts.reading_ended, {exit_code_text(exit.code), trimmed(exit.err)}));
}

Problem saving_failed(const StoreTexts& texts, std::string_view why) {
  return Problem::unexpected(fill(texts.saving, {why}));
}

Problem reading_file_failed(const std::filesystem::path& path, std::string_view why) {
  return Problem::unexpected(fill(READING_FILE_DETAILS, {path.string(), why}));
}

// Messages in English whatever the user's language, so that the signs above can be read.
runtime::ChildOptions c_locale() {
  runtime::ChildOptions options;
  options.env = {{"LC_ALL", "C"}, {"LANGUAGE", "C"}};
  return options;
}

}  // namespace

// SecretServiceStore

SecretServiceStore::SecretServiceStore(std::string program) : program_(std::move(program)) {}

runtime::Task<std::variant<Result<std::optional<std::string>>, SecretServiceStore::Unreachable>>
SecretServiceStore::look() {
  using Found = Result<std::optional<std::string>>;
  std::vector<std::string> args = {"lookup", "service", std::string(SERVICE), "account",
                                   std::string(ACCOUNT)};
  auto ran = co_await runtime::run_child(program_, std::move(args), "", c_locale());
  if (!ran) co_return Found(fail(could_not_run(program_, ran.error())));
  if (ran->code == 0) co_return Found(std::optional<std::string>(std::move(ran->out)));
  const std::string err = trimmed(ran->err);
  if (ran->code == SECRET_TOOL_NO_ITEM && err.empty())
    co_return Found(std::optional<std::string>());
  for (auto sign : UNREACHABLE_SIGNS) {
    if (err.find(sign) != std::string::npos) co_return Unreachable{err};
  }
  co_return Found(fail(reading_ended(texts(), *ran)));
}

runtime::Task<Result<std::optional<std::string>>> SecretServiceStore::find() {
  auto looked = co_await look();
  if (auto* found = std::get_if<0>(&looked)) co_return std::move(*found);
  // Unreachable counts as any other failure when there is nothing to fall back on.
  co_return fail(Problem::unexpected(fill(
      texts().reading_ended, {exit_code_text(SECRET_TOOL_NO_ITEM), std::get<1>(looked).text})));
}

runtime::Task<Result<void>> SecretServiceStore::add(std::string id) {
  std::vector<std::string> args = {
      "store",   "--label",           std::string(SECRET_LABEL), "service", std::string(SERVICE),
      "account", std::string(ACCOUNT)};
  auto ran = co_await runtime::run_child(program_, std::move(args), std::move(id), c_locale());
  if (!ran) co_return fail(could_not_run(program_, ran.error()));
  if (ran->code != 0) co_return fail(saving_failed(texts(), trimmed(ran->err)));
  co_return Result<void>();
}

// FileStore

FileStore::FileStore(std::filesystem::path folder) : path_(std::move(folder) / ID_FILE) {}

runtime::Task<Result<std::optional<std::string>>> FileStore::find() {
  // As the settings files are read: a link is not followed, and a FIFO or device planted in the
  // file's place is not waited on, so every command answers at once.
  runtime::Fd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  // Nothing there, also where a folder on the way is missing or is a file.
  if (!fd && (errno == ENOENT || errno == ENOTDIR)) co_return std::optional<std::string>();
  if (!fd) co_return fail(reading_file_failed(path_, error_text(errno)));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
    co_return fail(reading_file_failed(path_, NOT_A_FILE));
  std::string content;
  char buffer[512];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) co_return fail(reading_file_failed(path_, error_text(errno)));
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > ID_FILE_LIMIT) co_return fail(reading_file_failed(path_, TOO_LONG));
  }
  co_return std::optional<std::string>(std::move(content));
}

runtime::Task<Result<void>> FileStore::add(std::string id) {
  std::error_code made;
  std::filesystem::create_directories(path_.parent_path(), made);
  if (made) co_return fail(saving_failed(texts(), made.message()));
  // Written whole under a name of its own, then linked into place: the ID file is never seen
  // empty or half written, even by a copy of the app that reads it meanwhile, nor left so by a
  // writer that dies. link refuses a name that exists, so the first copy's ID stays.
  std::string temporary = (path_.parent_path() / TEMPORARY_ID_FILE).string();
  runtime::Fd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) co_return fail(saving_failed(texts(), error_text(errno)));
  std::string line = id + "\n";
  std::size_t done = 0;
  int error = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd.get(), line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!error && ::fsync(fd.get()) != 0) error = errno;
  if (const int closed = fd.close(); closed && !error) error = closed;
  // Another copy of the app made it first; reading back gives the ID it stored.
  if (!error && ::link(temporary.c_str(), path_.c_str()) != 0 && errno != EEXIST) error = errno;
  ::unlink(temporary.c_str());
  if (error) co_return fail(saving_failed(texts(), error_text(error)));
  co_return Result<void>();
}

// LinuxStore

LinuxStore::LinuxStore(std::filesystem::path folder, std::string secret_tool)
    : secret_(std::move(secret_tool)), file_(std::move(folder)) {}

runtime::Task<Result<std::optional<std::string>>> LinuxStore::find() {
  // Whatever is in the file's place, a link or a FIFO too, is the file store's to judge.
  std::error_code ignored;
  if (std::filesystem::symlink_status(file_.path(), ignored).type() !=
      std::filesystem::file_type::not_found) {
    use_file_ = true;
    co_return co_await file_.find();
  }
  auto looked = co_await secret_.look();
  if (auto* found = std::get_if<0>(&looked)) {
    use_file_ = false;
    co_return std::move(*found);
  }
  use_file_ = true;
  co_return co_await file_.find();
}

runtime::Task<Result<void>> LinuxStore::add(std::string id) {
  if (use_file_) co_return co_await file_.add(std::move(id));
  co_return co_await secret_.add(std::move(id));
}

std::shared_ptr<IdStore> platform_store(std::filesystem::path folder) {
#ifdef __APPLE__
  (void)folder;
  return std::make_shared<KeychainStore>();
#else
  return std::make_shared<LinuxStore>(std::move(folder));
#endif
}

}  // namespace preview::ids
