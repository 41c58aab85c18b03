// The one shared record every command is handed: the service client and six guarded fields.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interview/interview.hpp"
#include "preview/plan_doc/written_plan.hpp"
#include "preview/problem/problem.hpp"
#include "preview/report/machine.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/task.hpp"

namespace preview::server {
class Interviewer;
class Server;
}  // namespace preview::server
namespace preview::ids {
class IdStore;
}
namespace preview::plan_doc {
class Clipboard;
class FolderPicker;
class WaitlistOpener;
}  // namespace preview::plan_doc
namespace preview::report {
class MachineFacts;
}

namespace preview::state {

inline constexpr std::string_view NO_PICTURE = "the picture to send wasn't taken";

using Picture = std::vector<std::uint8_t>;

// The platform facilities the commands reach through; each is made by whoever builds the state
// (the window's setup step, the headless front end, a test).
struct Seams {
  std::shared_ptr<ids::IdStore> ids;               // keeps this computer's preview ID
  std::shared_ptr<plan_doc::FolderPicker> picker;  // asks for the folder of a save
  std::shared_ptr<plan_doc::WaitlistOpener> waitlist;
  std::shared_ptr<plan_doc::Clipboard> clipboard;  // takes a copied document
  std::shared_ptr<report::MachineFacts> machine;  // gathers the facts a report sends
  std::optional<std::string> curl;           // a program the service client runs in place of curl
  std::optional<std::string> random_source;  // read in place of /dev/urandom for session IDs
};

class AppState {
 public:
  // Makes the service client from the base URL once; a refused URL is kept as its problem.
  AppState(std::string_view service_url, Seams seams);
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // The service client, or a copy of the problem that creating it returned. Read without a lock:
  // it never changes after construction.
  [[nodiscard]] Result<server::Server*> server() const;

  // Each field has its own lock; no operation holds two at once.
  runtime::Guarded<interview::Interview> interview;
  runtime::Guarded<std::optional<std::string>> session_id;
  runtime::Guarded<std::optional<std::string>> preview_id;
  runtime::Guarded<std::optional<Picture>> picture;
  runtime::Guarded<plan_doc::StoredPlan> plan;
  runtime::Guarded<std::optional<report::Machine>> machine;
  // Why this run's preview ID is its own, until the next problem's details have said so once.
  runtime::Guarded<std::optional<std::string>> id_note;

  const Seams seams;

  // Whether the interview holds answers that no saved document keeps: quitting would lose
  // them. Read by the window without a lock; set by the answers, cleared by a new interview
  // and by a save.
  std::atomic<bool> unsaved{false};

 private:
  Result<std::unique_ptr<server::Server>> server_;
};

// This computer's preview ID, found or made on first need under the preview_id lock.
runtime::Task<Result<std::string>> preview_id_of(AppState& state);

// The note that the preview ID is this run's own, once: the next call gets none.
runtime::Task<std::optional<std::string>> take_id_note(AppState& state);

// The current session ID, made on first need under the session_id lock.
runtime::Task<Result<std::string>> session_id_of(AppState& state);

// What a request to the service needs: the client, then the preview ID, then the session ID,
// each failing with its own problem. Each ID's lock is held only while that ID is fetched.
runtime::Task<Result<server::Interviewer>> interviewer(AppState& state);

// A copy of the picture taken last when one is wanted, none when not; fails when one is wanted
// and none was taken. The picture stays until drop_picture.
runtime::Task<Result<std::optional<Picture>>> picture_to_send(AppState& state, bool wanted);

// Forgets the picture taken last, if any.
runtime::Task<void> drop_picture(AppState& state);

}  // namespace preview::state
