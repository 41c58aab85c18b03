// The service's command line and the environment it reads.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/http/front.hpp"

namespace service::options {

enum class EngineKind { scripted, openai };

struct Options {
  http::Config http;
  std::filesystem::path data;
  EngineKind engine = EngineKind::scripted;
  std::string openai_url;
  std::string openai_model;
  std::string openai_key_env = "OPENAI_API_KEY";
  std::chrono::seconds openai_timeout{100};
  bool help = false;
};

extern const std::string_view HELP;

// Reads the arguments (without the program name); `env` looks up an environment variable.
std::expected<Options, std::string> parse(
    const std::vector<std::string>& args,
    const std::function<std::optional<std::string>(const std::string&)>& env);

}  // namespace service::options
