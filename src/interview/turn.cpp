#include "interview/turn.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json_text/json_text.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"
#include "try/try.hpp"
#include "voice/voice.hpp"

namespace interview {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::ranges::find(list, item) != list.end();
}

std::optional<std::string_view> last(const std::vector<std::string>& list) {
  if (list.empty()) return std::nullopt;
  return list.back();
}

std::string british_prompt(const Interview& interview, std::string_view phrase, const Turn& turn) {
  const std::string stage = json_text::compact(nlohmann::json(stage_name(turn.stage)));
  const std::string asks = json_text::compact(nlohmann::json(turn.asks));
  return text::fill(BRITISH_PROMPT, {interview.prompt(), phrase, turn.reply, stage, asks});
}

// The redo prompt the checks ask for, if any: the nothing-else rewrite, or a feedback note
// (re-asked, then second question in a row) with the anything-else note when the draft asks for
// the first time whether there is anything else.
std::optional<std::string> redo_for(const Interview& interview, const Turn& draft,
                                    const std::vector<std::string>& earlier,
                                    const std::optional<std::string>& first_anything_else) {
  if (interview.said_nothing_else() && interview.holds_back(draft)) {
    return interview.nothing_else_prompt(draft);
  }
  // A topic asked for the first time may repeat earlier wording.
  if (is_topic(draft.asks) && !contains(interview.asked, draft.asks)) return std::nullopt;
  std::string_view feedback;
  if (voice::re_asks(earlier, draft.reply)) {
    feedback = RE_ASKED_FEEDBACK;
  } else if (!first_anything_else && voice::second_question_in_a_row(last(earlier), draft.reply)) {
    feedback = SECOND_QUESTION_FEEDBACK;
  } else {
    return std::nullopt;
  }
  std::string prompt = interview.ready(draft) ? interview.read_back_prompt(feedback, draft.reply)
                                              : interview.redo_prompt(feedback, draft.reply);
  if (first_anything_else) prompt += text::fill(ANYTHING_ELSE_NOTE, {*first_anything_else});
  return prompt;
}

// One request through ask, its answer read as a turn with its stage settled.
runtime::Task<Result<Turn>> ask_turn(const Interview& interview, const AskTurn& ask,
                                     std::string prompt) {
  CO_LET(payload, co_await ask(std::move(prompt)));
  co_return read_turn(interview.stage, payload);
}

}  // namespace

runtime::Task<Result<Turn>> take_turn(Interview& interview, AskTurn ask) {
  CO_LET(drafted, co_await ask_turn(interview, ask, interview.prompt()));
  Turn current = std::move(drafted);
  bool redone = false;

  if (current.stage != Stage::interviewing) {
    // A read-back while a topic is still unasked is sent back for that topic; the wording checks
    // are not made on a turn that is not interviewing.
    if (!unasked(interview, &current).empty()) {
      CO_LET(again, co_await ask_turn(interview, ask, interview.unasked_prompt(current)));
      current = std::move(again);
      redone = true;
    }
  } else {
    const std::vector<std::string> earlier = earlier_replies(interview);
    std::optional<std::string> first_anything_else;
    const bool asked_before = std::ranges::any_of(earlier, [](const std::string& reply) {
      return voice::anything_else_question(reply).has_value();
    });
    // Only the first time the draft asks whether there is anything else is that question kept
    // through a redo; once asked, it is a question like any other.
    if (!asked_before) first_anything_else = voice::anything_else_question(current.reply);

    // At most one redo here, whichever check applies first.
    std::optional<std::string> redo = redo_for(interview, current, earlier, first_anything_else);
    if (redo) {
      const bool nothing_else = interview.said_nothing_else();
      CO_LET(again, co_await ask_turn(interview, ask, std::move(*redo)));
      current = std::move(again);
      redone = true;
      if (nothing_else) {
        // Only suggestions already on the table survive a nothing-else rewrite.
        std::erase_if(current.suggestions, [&](const std::string& suggestion) {
          return !contains(interview.suggestions, suggestion);
        });
      } else if (first_anything_else && current.stage == Stage::interviewing &&
                 !voice::anything_else_question(current.reply) &&
                 !voice::ends_in_question(current.reply)) {
        // The rewrite was told to keep the question and dropped it. Without it the turn would
        // end on a statement and the person would never be asked whether there is more, which
        // is what lets them say there is nothing else. A read-back asks its own question, so
        // only an interviewing turn gets it back.
        current.reply = std::string(text::trim_end(current.reply)) + " " + *first_anything_else;
      }
    }
  }

  if (auto phrase = voice::british(current.reply)) {
    // The American rewrite is asked for the same turn in other words. After an earlier redo the
    // suggestions were settled by that redo (a nothing-else rewrite has already dropped the
    // invented ones), so a wording rewrite must not change them; a draft redone for its wording
    // alone takes what the service sends.
    std::vector<std::string> kept = current.suggestions;
    CO_LET(again, co_await ask_turn(interview, ask, british_prompt(interview, *phrase, current)));
    current = std::move(again);
    if (redone) current.suggestions = std::move(kept);
  }

  // The read-back cannot come while a topic is unasked, whatever the rewrites said.
  if (current.stage != Stage::interviewing && !unasked(interview, &current).empty()) {
    current.stage = Stage::interviewing;
  }

  interview.apply(current);
  co_return current;
}

}  // namespace interview
