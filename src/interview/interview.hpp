// The state of one kickoff interview, its stage rules, and the prompts built from it.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "preview/problem/problem.hpp"

namespace interview {

using preview::Problem;
using preview::Result;

enum class Speaker { Person, Orrin };
enum class Stage { interviewing, review, complete };

std::string_view stage_name(Stage stage);
// The stage a JSON name stands for; none for any other text (names are case-sensitive).
std::optional<Stage> stage_from_name(std::string_view name);
std::string_view speaker_label(Speaker speaker);

inline constexpr std::array<std::string_view, 6> TOPICS = {"idea", "audience", "why",
                                                           "feel", "platform", "done"};
inline constexpr std::size_t NAME_LIMIT = 40;
// The page's composer stops there too; a whole interview of such answers stays far below what
// the service takes in one prompt.
inline constexpr std::size_t ANSWER_LIMIT = 4000;
inline constexpr std::string_view ANSWER_TOO_LONG_DETAILS =
    "the answer is longer than 4000 characters: {} characters";

struct Summary {
  std::string title, idea, audience, why, feel, platform, done;

  // The field named by a topic (one of TOPICS).
  const std::string& topic(std::string_view name) const;
  bool operator==(const Summary&) const = default;
};

struct Turn {
  std::string reply;
  Summary summary;
  std::vector<std::string> suggestions;
  Stage stage = Stage::interviewing;
  std::string asks;
  bool operator==(const Turn&) const = default;
};

struct Line {
  Speaker speaker;
  std::string text;
  bool operator==(const Line&) const = default;
};

struct Interview {
  std::vector<Line> transcript;
  Summary summary;
  std::vector<std::string> suggestions;
  std::vector<std::string> asked;
  std::optional<std::string> name;
  bool started = false;
  Stage stage = Stage::interviewing;
  // What the last applied turn asks about, so that turn can be given again as it was.
  std::string asks;

  // Lifecycle. Refusing an answer before the start or after the end is the caller's job.
  void begin();
  void record_answer(std::string text);
  // Takes off the person's last line after the turn answering it failed.
  void take_answer_back();
  void apply(const Turn& turn);
  // The turn applied last, rebuilt from the state it left; none before the first.
  std::optional<Turn> last_turn() const;

  // The turn may read the summary back: every topic filled, no suggestion open, none unasked.
  bool ready(const Turn& turn) const;
  // The turn brings a suggestion not already on the table, or is ready to read back.
  bool holds_back(const Turn& turn) const;
  // The person's last line says there is nothing else to add.
  bool said_nothing_else() const;

  // Prompts.
  std::string prompt() const;
  std::string redo_prompt(std::string_view feedback, std::string_view draft_reply) const;
  std::string read_back_prompt(std::string_view feedback, std::string_view draft_reply) const;
  // Requires a topic still unasked with the draft.
  std::string unasked_prompt(const Turn& draft) const;
  std::string nothing_else_prompt(const Turn& draft) const;
};

bool is_topic(std::string_view name);
bool summary_ready(const Turn& turn);
std::vector<std::string> unasked(const Interview& interview, const Turn* turn = nullptr);
// The stage a read turn may take: review only once the summary is ready, complete only after a
// read-back.
Stage settle_stage(Stage current, const Turn& turn);
[[nodiscard]] Result<std::optional<std::string>> tidy_name(std::string_view name);
// Fails when the answer has more than ANSWER_LIMIT characters.
[[nodiscard]] Result<void> check_answer(std::string_view text);
std::vector<std::string> earlier_replies(const Interview& interview);

inline constexpr std::array<std::string_view, 6> STOCK_PHRASES = {
    "sounds good", "got it", "makes sense", "all right", "good call", "fair point"};

// JSON, records in field order.
nlohmann::ordered_json to_json(const Summary& summary);
nlohmann::ordered_json to_json(const Turn& turn);
// Reading fails with a text that names the member.
std::expected<Summary, std::string> summary_from_json(const nlohmann::json& value);
std::expected<Turn, std::string> turn_from_json(const nlohmann::json& value);

// Reads and checks one turn answer and settles its stage.
[[nodiscard]] Result<Turn> read_turn(Stage current, const nlohmann::json& value);

// The turn-answer shape agreed with the service, as a JSON Schema document.
const nlohmann::ordered_json& turn_schema();

}  // namespace interview
