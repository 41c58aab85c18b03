/*
 * Runs the plan stage of the app as coroutines: it asks the server for a plan once the interview
 * is complete, stores it in the shared state, and later turns it into a document that goes to a
 * picked folder or the clipboard. A plan must be stored first, because save_file and copy_document
 * both build their text through document_of, which fails without one. State is copied out under
 * short locks, and the request, the folder window, the disk write and the clipboard run after
 * those locks are released. The interview number read beside the plan ties a late result to its
 * own interview.
 */
#include "preview/plan_doc/commands/plan_commands.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "build_config.hpp"
#include "json_text/json_text.hpp"
#include "preview/plan_doc/clipboard.hpp"
#include "preview/plan_doc/documents.hpp"
#include "preview/plan_doc/picker.hpp"
#include "preview/plan_doc/plan_json.hpp"
#include "preview/plan_doc/save.hpp"
#include "preview/plan_doc/waitlist.hpp"
#include "preview/plan_doc/worker.hpp"
#include "preview/server/interviewer.hpp"
#include "preview/server/server.hpp"
#include "preview/state/app_state.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"
#include "try/try.hpp"

namespace preview::plan_doc {

namespace {

using text::fill;
using OrderedJson = nlohmann::ordered_json;

constexpr std::chrono::seconds PLAN_LIMIT{120};
constexpr std::string_view NO_PICKER = "there is no folder window here";
constexpr std::string_view NO_OPENER = "there is no way to open a browser here";
constexpr std::string_view NO_CLIPBOARD = "there is no clipboard here";

// What a save writes, taken from the interview in one short hold of its lock.
struct Document {
  std::string file_name;
  std::string text;
  std::uint64_t written_for = 0;  // the interview the plan was written for
};

}  // namespace

runtime::Task<Result<OrderedJson>> write_plan(call::Call call) {
  state::AppState& state = call.state;
  std::uint64_t written_for = 0;
  {
    // A stored plan is returned as it is, so asking again after a success sends no second request.
    // The interview number is read under the same lock as this check, so it belongs to the empty
    // slot just seen.
    auto stored = co_await state.plan.lock();
    if (stored->plan) co_return to_json(*stored->plan);
    written_for = stored->interview;
  }

  std::string prompt;
  {
    auto held = co_await state.interview.lock();
    if (held->stage != interview::Stage::complete)
      co_return fail(Problem::unexpected(PLAN_TOO_EARLY));
    // The whole prompt is built under the lock, so the request below needs nothing from the
    // interview and does not hold it up for as long as PLAN_LIMIT.
    prompt = plan_prompt(held->summary, held->transcript);
  }

  CO_LET(interviewer, co_await state::interviewer(state));
  std::string path(PLAN_PATH);
  nlohmann::json request = interviewer.request(prompt);
  CO_LET(reply,
         co_await interviewer.server().call(std::move(path), std::move(request), PLAN_LIMIT));
  CO_LET(answer, server::read_answer(reply.status, reply.body, PLAN_MEMBER));

  auto plan = plan_from_json(answer);
  if (!plan)
    co_return fail(
        Problem::unexpected(fill(PLAN_WRONG_SHAPE, {plan.error(), json_text::compact(answer)})));
  // The right shape is not enough: an approach of spaces alone or an empty step list is an error
  // too. Nothing has been stored at this point, so the next call asks the server again.
  if (text::trim(plan->approach).empty() || plan->next_steps.empty())
    co_return fail(Problem::unexpected(PLAN_EMPTY));

  {
    // A new interview may have started meanwhile; its plan slot is not this plan's.
    auto stored = co_await state.plan.lock();
    stored->keep(*plan, written_for);
  }
  co_return to_json(*plan);
}

namespace {

// The document of a save or a copy, once the plan is written.
runtime::Task<Result<Document>> document_of(state::AppState& state, Keep keep) {
  std::optional<WrittenPlan> plan;
  std::uint64_t written_for = 0;
  {
    // The plan and its interview number are copied in one hold, so they match each other.
    auto stored = co_await state.plan.lock();
    plan = stored->plan;
    written_for = stored->interview;
  }
  if (!plan) co_return fail(Problem::unexpected(FILE_TOO_EARLY));

  Document document;
  document.written_for = written_for;
  // Taken only after the plan's lock is released, so this function never holds both. It is kept to
  // the end because the summary and transcript are read in place while the text is built.
  auto held = co_await state.interview.lock();
  const std::string date = today();
  document.file_name = file_name(held->summary, keep_name(keep));
  document.text =
      keep == Keep::conversation
          ? conversation_markdown(held->summary, held->transcript, held->name, *plan, date)
          : plan_markdown(held->summary, *plan, date);
  co_return document;
}

}  // namespace

runtime::Task<Result<OrderedJson>> save_file(call::Call call) {
  state::AppState& state = call.state;
  // Where keep_from gives no value, the plan document is the one saved.
  const Keep keep = keep_from(call.args.text("keep")).value_or(Keep::plan);
  CO_LET(document, co_await document_of(state, keep));

  const std::shared_ptr<FolderPicker> picker = state.seams.picker;
  if (!picker) co_return fail(Problem::unexpected(fill(FOLDER_WINDOW_FAILED, {NO_PICKER})));
  const std::string title(keep == Keep::plan ? SAVE_PLAN_TITLE : SAVE_CONVERSATION_TITLE);
  // Work for a worker is named first: GCC 12 destroys a lambda temporary inside a co_await
  // expression twice.
  auto choose = [picker, title] { return picker->pick(title, documents_folder()); };
  // The result has two layers: the outer error comes from running the work on a worker, the inner
  // one from the picker itself. Both must be checked before the pick is read, and both are
  // reported as a folder window failure.
  auto picked = co_await on_worker(std::move(choose));
  if (!picked) co_return fail(Problem::unexpected(fill(FOLDER_WINDOW_FAILED, {picked.error()})));
  if (!*picked) co_return fail(Problem::unexpected(fill(FOLDER_WINDOW_FAILED, {picked->error()})));
  const Pick& pick = **picked;
  // Closing the window is a choice, not a failure, so the caller gets JSON null where a save gives
  // the path.
  if (std::holds_alternative<Cancelled>(pick)) co_return OrderedJson(nullptr);
  if (const auto* other = std::get_if<NotAPath>(&pick))
    co_return fail(
        Problem(ProblemKind::export_, EXPORT_MESSAGE, fill(FOLDER_NOT_A_PATH, {other->name})));
  const std::filesystem::path folder = std::get<std::filesystem::path>(pick);

  // Copied out first, because the document is moved into the lambda on the next line.
  const std::uint64_t written_for = document.written_for;
  auto write = [folder, document = std::move(document)] {
    return save_new_file(folder, document.file_name, document.text);
  };
  auto saved = co_await on_worker(std::move(write));
  if (!saved) co_return fail(Problem::unexpected(fill(WRITING_FAILED, {saved.error()})));
  CO_LET(path, std::move(*saved));
  {
    // Either document keeps the answers, unless a new interview started while this one saved.
    auto stored = co_await state.plan.lock();
    if (stored->interview == written_for) state.unsaved = false;
  }
  co_return OrderedJson(path.string());
}

// Follows save_file up to the finished text, but leaves state.unsaved as it was: only a file on
// disk clears that flag.
runtime::Task<Result<OrderedJson>> copy_document(call::Call call) {
  state::AppState& state = call.state;
  const Keep keep = keep_from(call.args.text("keep")).value_or(Keep::plan);
  CO_LET(document, co_await document_of(state, keep));

  const std::shared_ptr<Clipboard> clipboard = state.seams.clipboard;
  if (!clipboard) co_return fail(Problem::unexpected(fill(CLIPBOARD_FAILED, {NO_CLIPBOARD})));
  // The lambda owns the text and a share of the clipboard, so both last as long as the worker
  // needs them.
  auto put = [clipboard, text = std::move(document.text)] { return clipboard->put(text); };
  auto done = co_await on_worker(std::move(put));
  if (!done) co_return fail(Problem::unexpected(fill(CLIPBOARD_FAILED, {done.error()})));
  if (!*done) co_return fail(Problem::unexpected(fill(CLIPBOARD_FAILED, {done->error()})));
  co_return OrderedJson(nullptr);
}

runtime::Task<Result<OrderedJson>> open_waitlist(call::Call call) {
  const std::shared_ptr<WaitlistOpener> opener = call.state.seams.waitlist;
  if (!opener) co_return fail(Problem::unexpected(NO_OPENER));
  std::string url(build::waitlist_url);
  CO_CHECK(co_await opener->open(std::move(url)));
  co_return OrderedJson(nullptr);
}

}  // namespace preview::plan_doc
