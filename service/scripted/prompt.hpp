// Reading the app's prompt texts back into the interview state and the redo request they carry.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interview/interview.hpp"

namespace service::scripted {

enum class PromptKind { opening, turn, redo, read_back, unasked, nothing_else, british };

struct Prompt {
  PromptKind kind = PromptKind::turn;
  bool opening = false;  // the turn prompt (or the one the redo builds on) is the opening one
  // The interview as the turn prompt describes it: name, transcript, summary, suggestions,
  // stage, and the asked topics (those not listed as unasked).
  interview::Interview state;
  // What a redo prompt adds.
  std::string draft;
  std::string feedback;                                     // redo, read_back
  std::optional<std::string> anything_else;                 // redo, read_back: the note's sentence
  std::string topic;                                        // unasked: the topic to ask about
  std::string phrase;                                       // british
  interview::Stage stage = interview::Stage::interviewing;  // british: the stage to keep
  std::string asks;                                         // british: the asks to keep
};

struct PlanPrompt {
  interview::Summary summary;
  std::vector<interview::Line> transcript;
};

std::expected<Prompt, std::string> read_prompt(std::string_view text);
std::expected<PlanPrompt, std::string> read_plan_prompt(std::string_view text);

}  // namespace service::scripted
