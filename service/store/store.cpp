/*
 * Keeps feedback notes and error reports as rows in one SQLite database that only its owner can
 * read. Opening runs in a fixed order: make the folder, restrict the modes, connect, create the
 * tables, then prepare the two inserts, which need those tables. Each add takes the mutex, binds
 * one prepared statement from left to right through Binder, runs it and builds the id from the new
 * row's number. The connection and both statements are shared by all callers, so they are used
 * under that lock.
 */
#include "service/store/store.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <sqlite3.h>

#include "runtime/fd.hpp"

namespace service::store {

namespace {

// Run at every open, so each statement has to be harmless when repeated. IF NOT EXISTS leaves an
// existing table as it is, so a column added here doesn't reach a database that already has the
// table. The id columns are SQLite's own row numbers, which is why sqlite3_last_insert_rowid gives
// the id. Columns without NOT NULL are the ones bound from optional values.
constexpr std::string_view SCHEMA = R"(
PRAGMA journal_mode = WAL;
CREATE TABLE IF NOT EXISTS feedback (
  id INTEGER PRIMARY KEY,
  received TEXT NOT NULL,
  app_version TEXT NOT NULL,
  kind TEXT NOT NULL,
  mac_id TEXT NOT NULL,
  picture BLOB,
  source TEXT NOT NULL,
  text TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS reports (
  id INTEGER PRIMARY KEY,
  received TEXT NOT NULL,
  app_version TEXT NOT NULL,
  build_id TEXT NOT NULL,
  chip TEXT NOT NULL,
  code TEXT,
  event_type TEXT NOT NULL,
  http_status INTEGER,
  latency_ms INTEGER,
  mac_id TEXT NOT NULL,
  machine TEXT NOT NULL,
  macos_version TEXT NOT NULL,
  picture BLOB,
  preview INTEGER NOT NULL,
  timestamp TEXT NOT NULL
);
)";

// Seven columns and seven places; the chain in add(Feedback) has to bind in this same order.
constexpr std::string_view ADD_FEEDBACK =
    "INSERT INTO feedback (received, app_version, kind, mac_id, picture, source, text) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
// Fourteen places, matched by position alone: moving a column here means moving its bind in
// add(Report) too.
constexpr std::string_view ADD_REPORT =
    "INSERT INTO reports (received, app_version, build_id, chip, code, event_type, http_status, "
    "latency_ms, mac_id, machine, macos_version, picture, preview, timestamp) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// UTC, to the millisecond, as the reports write their own times.
std::string now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // One count of milliseconds gives both parts, so they can't disagree: 1500 splits into 1 second
  // and 500, written 1970-01-01T00:00:01.500Z.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  // tm counts years from 1900 and months from 0. The zero-padded fields make the texts sort in
  // time order.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}

// Feedback notes and window pictures are the person's own: the folder and the files are theirs
// alone. SQLite makes its -wal, -shm and -journal files with the mode of the database file.
constexpr mode_t FOLDER_MODE = 0700;
constexpr mode_t FILE_MODE = 0600;
constexpr std::array<std::string_view, 3> SIDE_FILES = {"-wal", "-shm", "-journal"};

std::unexpected<std::string> os_failure(std::string_view step, const std::string& path) {
  return std::unexpected(std::string(step) + " " + path + ": " + std::strerror(errno));
}

// Whether the folder holds nothing but this store's files: only then is its mode the store's to
// set (a --data of a shared folder such as /tmp or the home folder keeps its own).
bool only_store_files(const std::filesystem::path& folder) {
  // The error code keeps a folder that can't be opened from throwing; the loop is then skipped and
  // the answer is false. An empty folder, such as one just made, counts as the store's own.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // Matching by prefix also accepts the side files, such as service.sqlite3-wal.
    if (!entry.path().filename().string().starts_with(FILE_NAME)) return false;
  }
  return !error;
}

// Runs before SQLite opens the file, so the database already has its private mode when the side
// files are made from it. A folder with other files in it is left alone, and that is no failure.
std::expected<void, std::string> make_private(const std::filesystem::path& folder,
                                              const std::string& file) {
  if (only_store_files(folder) && ::chmod(folder.c_str(), FOLDER_MODE) != 0)
    return os_failure("protecting", folder.string());
  runtime::Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, FILE_MODE));
  if (!fd) return os_failure("making", file);
  // The mode given to open counts only when the file is created; this also narrows a file that was
  // already there.
  const bool changed = ::fchmod(fd.get(), FILE_MODE) == 0;
  fd.reset();
  if (!changed) return os_failure("protecting", file);
  for (const auto side : SIDE_FILES) {
    const auto path = file + std::string(side);
    // Side files come and go with SQLite's work, so a missing one is fine; any other failure stops
    // the opening.
    if (::chmod(path.c_str(), FILE_MODE) != 0 && errno != ENOENT)
      return os_failure("protecting", path);
  }
  return {};
}

// The handle is null when SQLite couldn't allocate it, so there is no message to ask for.
// Otherwise the text is the connection's latest error, to be read before another call on it.
std::unexpected<std::string> sql_failure(sqlite3* db, std::string_view step) {
  return std::unexpected(std::string(step) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Binds in order from place 1 and resets the statement when it goes out of scope.
class Binder {
 public:
  explicit Binder(sqlite3_stmt* statement) : statement_(statement) {}
  ~Binder() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Binder& text(std::string_view value) {
    // After one failed bind, ok_ stays false, the later binds are skipped and run() never steps
    // the statement. SQLITE_TRANSIENT makes SQLite copy the bytes, which the temporary from now()
    // needs: it is gone before run() is called.
    ok_ = ok_ && sqlite3_bind_text(statement_, ++place_, value.data(),
                                   static_cast<int>(value.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    return *this;
  }
  Binder& maybe_text(const std::optional<std::string>& value) {
    return value ? text(std::string_view(*value)) : null();
  }
  Binder& blob(const std::optional<std::string>& value) {
    if (!value) return null();
    ok_ = ok_ && sqlite3_bind_blob64(statement_, ++place_, value->data(), value->size(),
                                     SQLITE_TRANSIENT) == SQLITE_OK;
    return *this;
  }
  template <class N>
  Binder& number(const std::optional<N>& value) {
    // An empty optional still takes its place as NULL, so the values after it keep their columns.
    if (!value) return null();
    ok_ = ok_ &&
          sqlite3_bind_int64(statement_, ++place_, static_cast<sqlite3_int64>(*value)) == SQLITE_OK;
    return *this;
  }
  Binder& null() {
    ok_ = ok_ && sqlite3_bind_null(statement_, ++place_) == SQLITE_OK;
    return *this;
  }
  // An insert returns no rows, so SQLITE_DONE is its only success.
  bool run() { return ok_ && sqlite3_step(statement_) == SQLITE_DONE; }

 private:
  sqlite3_stmt* statement_;
  int place_ = 0;
  bool ok_ = true;
};

}  // namespace

std::expected<std::unique_ptr<Store>, std::string> Store::open(
    const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected("making " + folder.string() + ": " + error.message());
  // Owned from the start, so every early return below closes whatever was opened so far. The
  // constructor is private, which rules out make_unique.
  std::unique_ptr<Store> store(new Store());
  const auto file = (folder / FILE_NAME).string();
  if (auto made = make_private(folder, file); !made) return std::unexpected(made.error());
  if (sqlite3_open_v2(file.c_str(), &store->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK)
    return sql_failure(store->db_, "opening " + file);
  // Set before the first SQL, so that making the tables also waits up to 5 seconds for another
  // connection's lock.
  sqlite3_busy_timeout(store->db_, 5000);
  if (sqlite3_exec(store->db_, std::string(SCHEMA).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return sql_failure(store->db_, "making the tables");
  if (sqlite3_prepare_v2(store->db_, ADD_FEEDBACK.data(), static_cast<int>(ADD_FEEDBACK.size()),
                         &store->add_feedback_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(store->db_, ADD_REPORT.data(), static_cast<int>(ADD_REPORT.size()),
                         &store->add_report_, nullptr) != SQLITE_OK)
    return sql_failure(store->db_, "preparing the statements");
  return store;
}

// Statements go first: sqlite3_close refuses a connection that still has unfinalized ones. All
// three calls accept null, as left by an opening that stopped halfway.
Store::~Store() {
  sqlite3_finalize(add_feedback_);
  sqlite3_finalize(add_report_);
  sqlite3_close(db_);
}

std::expected<std::string, std::string> Store::add(const body::Feedback& note) {
  // Taken before Binder is made, so the statement is reset while the lock is still held. The row
  // number is read under it too, since another add on this connection would change it.
  std::lock_guard lock(mutex_);
  Binder bind(add_feedback_);
  bind.text(now()).text(note.app_version).text(note.kind).text(note.mac_id).blob(note.picture);
  if (!bind.text(note.source).text(note.text).run()) return sql_failure(db_, "keeping the note");
  return "feedback-" + std::to_string(sqlite3_last_insert_rowid(db_));
}

std::expected<std::string, std::string> Store::add(const body::Report& report) {
  std::lock_guard lock(mutex_);
  Binder bind(add_report_);
  bind.text(now()).text(report.app_version).text(report.build_id).text(report.chip);
  bind.maybe_text(report.code).text(report.event_type).number(report.http_status);
  bind.number(report.latency_ms).text(report.mac_id).text(report.machine);
  // number() takes only optionals, so the preview flag is wrapped and stored as an integer.
  bind.text(report.macos_version).blob(report.picture).number(std::optional<int>(report.preview));
  if (!bind.text(report.timestamp).run()) return sql_failure(db_, "keeping the report");
  return "report-" + std::to_string(sqlite3_last_insert_rowid(db_));
}

}  // namespace service::store
