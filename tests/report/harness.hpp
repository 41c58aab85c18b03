// The commands of this module through the real dispatcher, state and scripted loopback service.
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "preview/call/caller.hpp"
#include "preview/commands/dispatch.hpp"
#include "preview/ids/store.hpp"
#include "preview/plan_doc/clipboard.hpp"
#include "preview/plan_doc/picker.hpp"
#include "preview/plan_doc/waitlist.hpp"
#include "preview/report/machine_facts.hpp"
#include "preview/state/app_state.hpp"
#include "runtime/runtime.hpp"
#include "support/http_server.hpp"
#include "support/stand_in.hpp"

namespace harness {

using nlohmann::json;

inline const preview::Problem* problem_of(const preview::Outcome& outcome) {
  return std::get_if<preview::Problem>(&outcome);
}

inline std::optional<nlohmann::ordered_json> ok_of(const preview::Outcome& outcome) {
  auto* ok = std::get_if<nlohmann::ordered_json>(&outcome);
  if (!ok) return std::nullopt;
  return *ok;
}

inline test_support::CannedReply ok_answer(const std::string& member, json value) {
  return {.body = json{{"status", "ok"}, {member, std::move(value)}}.dump()};
}

// The seams a test does not set are files in the test's own folder and a cancelling picker.
struct Setup {
  std::shared_ptr<preview::plan_doc::FolderPicker> picker = nullptr;
  std::shared_ptr<preview::plan_doc::WaitlistOpener> waitlist = nullptr;
  std::shared_ptr<preview::plan_doc::Clipboard> clipboard = nullptr;
  std::shared_ptr<preview::report::MachineFacts> machine = nullptr;
  std::optional<std::string> service_url = std::nullopt;  // the scripted service when none
  std::optional<std::string> curl = std::nullopt;         // /usr/bin/curl when none
};

class Harness {
 public:
  explicit Harness(Setup setup = {})
      : state_(setup.service_url.value_or(service.base()), seams(setup, folder.path())),
        dispatch_(preview::commands::make_dispatch(state_, runtime)) {}

  preview::state::AppState& state() { return state_; }

  preview::Outcome call(const std::string& name, json args = json::object(),
                        std::shared_ptr<preview::Window> window = nullptr) {
    auto future = start(name, std::move(args), std::move(window));
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << name << " never settled";
      return preview::Rejected{"never settled"};
    }
    return future.get();
  }

  std::future<preview::Outcome> start(const std::string& name, json args = json::object(),
                                      std::shared_ptr<preview::Window> window = nullptr) {
    auto promise = std::make_shared<std::promise<preview::Outcome>>();
    auto settled = std::make_shared<std::atomic<int>>(0);
    auto future = promise->get_future();
    dispatch_(name, args, std::move(window), [promise, settled](preview::Outcome outcome) {
      if (settled->fetch_add(1) == 0)
        promise->set_value(std::move(outcome));
      else
        ADD_FAILURE() << "a call settled twice";
    });
    return future;
  }

  // The result of a call that must succeed.
  nlohmann::ordered_json ok(const std::string& name, json args = json::object()) {
    const auto outcome = call(name, std::move(args));
    if (const auto* problem = problem_of(outcome))
      ADD_FAILURE() << name << ": " << problem->details();
    if (const auto* rejected = std::get_if<preview::Rejected>(&outcome))
      ADD_FAILURE() << name << ": " << rejected->text;
    return ok_of(outcome).value_or(nlohmann::ordered_json());
  }

  // The problem of a call that must fail.
  preview::Problem problem(const std::string& name, json args = json::object()) {
    const auto outcome = call(name, std::move(args));
    if (const auto* problem = problem_of(outcome)) return *problem;
    ADD_FAILURE() << name << " did not fail with a problem";
    return preview::Problem::unexpected("no problem");
  }

  // Runs f on a guarded field of the state while holding its lock.
  template <class T, class F>
  std::invoke_result_t<F&, T&> with(runtime::Guarded<T>& field, F f) {
    using R = std::invoke_result_t<F&, T&>;
    return runtime::block_on(runtime,
                             [](runtime::Guarded<T>& guarded, F apply) -> runtime::Task<R> {
                               auto held = co_await guarded.lock();
                               if constexpr (std::is_void_v<R>)
                                 apply(*held);
                               else
                                 co_return apply(*held);
                             }(field, std::move(f)));
  }

  std::vector<json> bodies() const {
    std::vector<json> out;
    for (const auto& request : service.requests()) out.push_back(json::parse(request.body));
    return out;
  }

  // In this order: the runtime's threads stop before the state they work on goes.
  test_support::TempDir folder;
  test_support::TestServer service;

 private:
  preview::state::AppState state_;

 public:
  runtime::Runtime runtime{4};

 private:
  preview::Dispatch dispatch_;

  static preview::state::Seams seams(const Setup& setup, const std::filesystem::path& folder) {
    preview::state::Seams made;
    made.ids = std::make_shared<preview::ids::FileStore>(folder);
    made.picker =
        setup.picker
            ? setup.picker
            : std::make_shared<preview::plan_doc::FixedPicker>(preview::plan_doc::Cancelled{});
    made.waitlist = setup.waitlist;
    made.clipboard = setup.clipboard;
    made.machine = setup.machine;
    made.curl = setup.curl;
    return made;
  }
};

}  // namespace harness
