// The calling side of a command: the window a call came from, how the call settles, and how
// the window starts one. The window's bridge (the shell's) and the dispatcher meet here.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "preview/problem/problem.hpp"

namespace preview {

// The window a call came from; absent in headless use.
class Window {
 public:
  virtual ~Window() = default;
  // Hands a job to the window's thread, where it gets the platform web view (null when there
  // is none). Fails with the shell's error text when the job cannot be handed over.
  virtual std::expected<void, std::string> run_on_main(std::function<void(void* web_view)> job) = 0;
};

// How one call settled: its JSON result, its problem, or the bridge's own plain-text rejection
// (an unknown command or an argument that cannot be read). Results keep their members' order.
struct Rejected {
  std::string text;
};
using Outcome = std::variant<nlohmann::ordered_json, Problem, Rejected>;
using Settle = std::function<void(Outcome)>;

// Starts one call; settle runs exactly once, on a runtime thread (never the window's).
using Dispatch = std::function<void(const std::string& name, const nlohmann::json& args,
                                    std::shared_ptr<Window> window, Settle settle)>;

}  // namespace preview
