// The one failure value of every command: kind, message for the person, details.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "names/names.hpp"

namespace preview {

enum class ProblemKind { unexpected, tool_said, too_slow, full, settings, export_ };

// The JSON string of each kind, as the page reads it.
inline constexpr auto PROBLEM_KINDS =
    names::of<ProblemKind>({{ProblemKind::unexpected, "unexpected"},
                            {ProblemKind::tool_said, "toolSaid"},
                            {ProblemKind::too_slow, "tooSlow"},
                            {ProblemKind::full, "full"},
                            {ProblemKind::settings, "settings"},
                            {ProblemKind::export_, "export"}});

inline constexpr std::string_view GENERAL_MESSAGE =
    "Something unexpected came back, so I've stopped there rather than guess. Try again. "
    "If it keeps happening, the details below will help whoever looks at it.";
// Texts that name the computer come in pairs, the macOS build's and the others', side by side;
// on_platform picks one when the program is built, so the other is never part of it.
#ifdef __APPLE__
inline constexpr bool MACOS = true;
#else
inline constexpr bool MACOS = false;
#endif
consteval std::string_view on_platform(std::string_view macos, std::string_view other) {
  return MACOS ? macos : other;
}

inline constexpr std::string_view OFFLINE_MESSAGE_MACOS =
    "I can't reach my server right now. Check that this Mac is online, then press Try again.";
inline constexpr std::string_view OFFLINE_MESSAGE_LINUX =
    "I can't reach my server right now. Check that this computer is online, then press Try again.";
inline constexpr std::string_view OFFLINE_MESSAGE =
    on_platform(OFFLINE_MESSAGE_MACOS, OFFLINE_MESSAGE_LINUX);
// For a service on this computer's loopback address: it is the app's own local service.
inline constexpr std::string_view LOCAL_OFFLINE_MESSAGE_LINUX =
    "I can't reach the interview service on this computer. It normally starts with Orrin "
    "Preview; you can start it yourself with `orrin-preview-service`, then press Try again.";
inline constexpr std::string_view LOCAL_OFFLINE_MESSAGE =
    on_platform(OFFLINE_MESSAGE_MACOS, LOCAL_OFFLINE_MESSAGE_LINUX);
inline constexpr std::string_view TOOL_SAID_MESSAGE =
    "I couldn't answer that one. Try saying it a different way.";
inline constexpr std::string_view FULL_MESSAGE =
    "We're full today \u2013 join the waitlist and we'll let you know";
inline constexpr std::string_view EXPORT_MESSAGE =
    "I couldn't save the file there. Try again with another folder.";

class Problem {
 public:
  // Both texts pass through redaction here, so nothing secret-looking reaches the page, and
  // invalid UTF-8 (a child's raw output, say) becomes U+FFFD so the problem can always be written.
  Problem(ProblemKind kind, std::string_view message, std::string_view details);

  // The common case: an unexpected failure with the general message.
  static Problem unexpected(std::string_view details);

  ProblemKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  const std::string& details() const { return details_; }

  // Exactly {kind, message, details}, in that order.
  nlohmann::ordered_json to_json() const;
  // The delivery form: to_json written compact, or, should writing fail, a JSON string of the
  // writer's own error text.
  std::string to_text() const;

  bool operator==(const Problem&) const = default;

 private:
  ProblemKind kind_;
  std::string message_;
  std::string details_;
};

template <class T>
using Result = std::expected<T, Problem>;

// A failed Result, written where the failure is found.
inline std::unexpected<Problem> fail(Problem problem) {
  return std::unexpected<Problem>(std::move(problem));
}

}  // namespace preview
