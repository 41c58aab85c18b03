// The arguments a command declares, read by key from the page's JSON object before any work.
#pragma once

#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace preview::call {

enum class ArgType { text, text_or_null, boolean, choice };

struct ArgSpec {
  std::string_view key;
  ArgType type;
  // The allowed strings of a choice.
  std::span<const std::string_view> choices = {};
};

// Arguments already checked against their specs, so reading them cannot fail.
class Args {
 public:
  Args() = default;
  explicit Args(nlohmann::json values) : values_(std::move(values)) {}

  const std::string& text(std::string_view key) const;
  std::optional<std::string> text_or_null(std::string_view key) const;
  bool boolean(std::string_view key) const;

 private:
  nlohmann::json values_ = nlohmann::json::object();
};

// Reads the declared arguments of a command; fails with the bridge's plain-text rejection,
// which names the argument and the command. Undeclared keys are ignored.
std::expected<Args, std::string> read_args(std::string_view command, std::span<const ArgSpec> specs,
                                           const nlohmann::json& given);

}  // namespace preview::call
