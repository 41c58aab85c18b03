/*
 * Builds the texts of the plan stage: the prompt sent to the server, the two Markdown documents
 * and their file names. Both documents clean their input of control characters first and then
 * share plan_sections and the footer, so the plan reads the same in each. The prompt takes the
 * summary and conversation as they are. Many helpers pass string views, so the cleaned copies are
 * held in named locals until the text has been filled in.
 */
#include "preview/plan_doc/documents.hpp"

#include <algorithm>
#include <array>

#include "build_config.hpp"
#include "json_text/json_text.hpp"
#include "preview/report/timestamp.hpp"
#include "text/fill.hpp"
#include "text/text.hpp"

namespace preview::plan_doc {

namespace {

using text::fill;

constexpr std::string_view PLAN_PROMPT =
    "The interview is done and the person agreed this summary:\n{}\n\nConversation:\n{}\n"
    "Write the plan's approach and next steps.";
constexpr std::string_view PROMPT_LINE = "\n{}: {}\n";

constexpr std::string_view ROW = "\n## {}\n\n{}\n";
constexpr std::string_view STILL_TO_DECIDE = "Still to decide.";
constexpr std::string_view APPROACH = "\n## Orrin's approach\n\n{}\n";
constexpr std::string_view NEXT_STEPS = "\n## Next steps\n\n";
constexpr std::string_view STEP = "{}. {}\n";
constexpr std::string_view FOOTER =
    "\n---\n\nThe full Orrin, which builds it with you step by step, arrives December 15. "
    "Join the waitlist: {}\n";

constexpr std::string_view PLAN_DOCUMENT =
    "# {}\n\nYour plan from Orrin Preview, {}. Orrin is an AI.\n{}{}";
constexpr std::string_view CONVERSATION_DOCUMENT =
    "# {}: the conversation\n\nYour kickoff interview with Orrin Preview, {}. Orrin is an AI.\n"
    "\n## The conversation\n";
constexpr std::string_view CONVERSATION_LINE = "\n**{}:** {}\n";
constexpr std::string_view THE_PLAN = "\n# The plan\n";
constexpr std::string_view UNTITLED = "Your app plan";
constexpr std::string_view ORRIN = "Orrin";
constexpr std::string_view YOU = "You";

constexpr std::string_view NAMED_FILE = "{} {}.md";
constexpr std::string_view UNNAMED_FILE = "My app {}.md";

constexpr std::size_t DATE_SIZE = 10;

// The longest file name the file systems allow, in bytes.
constexpr std::size_t NAME_MAX_BYTES = 255;
// What a save may add after the words: " {word} {n}.md", n at most 20 digits.
constexpr std::size_t NUMBER_ROOM = 1 + 20;
// The three bytes of ".md".
constexpr std::size_t MARKDOWN_ROOM = 3;

// The words shortened to at most room bytes, cut before a character and without trailing space.
std::string_view shortened(std::string_view words, std::size_t room) {
  if (words.size() <= room) return words;
  // This index is inside the text, since the text is longer than room here. With "caffè" (6 bytes,
  // the last character taking two) and room 5, byte 5 is a continuation byte, so end steps back to
  // 4 and "caff" is left.
  std::size_t end = room;
  // Back to the first byte of a character: UTF-8 continuation bytes are 10xxxxxx.
  while (end > 0 && (static_cast<unsigned char>(words[end]) & 0xC0) == 0x80) --end;
  return text::trim_end(words.substr(0, end));
}

// Pairs a heading with a pointer to the summary member printed under it, so one loop can handle
// all the rows.
struct Row {
  std::string_view heading;
  std::string interview::Summary::*member;
};
// The order here is the order in the documents. The table drives both cleaning and printing, so a
// row added here gets both; the array size must grow with it.
constexpr std::array<Row, 6> ROWS = {{
    {"The idea", &interview::Summary::idea},
    {"Who it's for", &interview::Summary::audience},
    {"Why you want it", &interview::Summary::why},
    {"How it should feel", &interview::Summary::feel},
    {"Where it runs", &interview::Summary::platform},
    {"What \"done\" looks like", &interview::Summary::done},
}};

// The result is a view into the summary or of UNTITLED, so the summary must outlive it; the
// callers pass a named local, not a temporary.
std::string_view title_of(const interview::Summary& summary) {
  const auto title = text::trim(summary.title);
  return title.empty() ? UNTITLED : title;
}

// Service text may carry terminal escapes or other controls; a saved document holds none, and
// a text made only of them counts as empty.
interview::Summary cleaned(interview::Summary summary) {
  summary.title = text::without_controls(summary.title);
  for (const auto& row : ROWS) summary.*row.member = text::without_controls(summary.*row.member);
  return summary;
}

// Takes its own copy, so the stored plan keeps the text the server sent.
WrittenPlan cleaned(WrittenPlan plan) {
  plan.approach = text::without_controls(plan.approach);
  for (auto& step : plan.next_steps) step = text::without_controls(step);
  return plan;
}

std::string footer() {
  return fill(FOOTER, {build::waitlist_url});
}

}  // namespace

std::string plan_prompt(const interview::Summary& summary,
                        const std::vector<interview::Line>& transcript) {
  std::string lines;
  // Each line becomes a paragraph of its own, with the label from speaker_label rather than the
  // person's name.
  for (const auto& line : transcript)
    lines += fill(PROMPT_LINE, {interview::speaker_label(line.speaker), line.text});
  const auto json = json_text::pretty(interview::to_json(summary));
  return fill(PLAN_PROMPT, {json, lines});
}

// Does no cleaning itself, so callers pass cleaned values. A row that is blank after trimming
// still appears, with STILL_TO_DECIDE under its heading, and the steps are numbered from 1.
std::string plan_sections(const interview::Summary& summary, const WrittenPlan& plan) {
  std::string out;
  for (const auto& row : ROWS) {
    const auto value = text::trim(summary.*row.member);
    out += fill(ROW, {row.heading, value.empty() ? STILL_TO_DECIDE : value});
  }
  out += fill(APPROACH, {text::trim(plan.approach)});
  out += NEXT_STEPS;
  for (std::size_t i = 0; i < plan.next_steps.size(); ++i)
    out += fill(STEP, {std::to_string(i + 1), text::trim(plan.next_steps[i])});
  return out;
}

std::string plan_markdown(const interview::Summary& summary, const WrittenPlan& plan,
                          std::string_view date) {
  const auto clean_summary = cleaned(summary);
  return fill(PLAN_DOCUMENT, {title_of(clean_summary), date,
                              plan_sections(clean_summary, cleaned(plan)), footer()});
}

std::string conversation_markdown(const interview::Summary& summary,
                                  const std::vector<interview::Line>& transcript,
                                  const std::optional<std::string>& name, const WrittenPlan& plan,
                                  std::string_view date) {
  // Kept as a named string because speaker below is only a view of it. Without a name the person's
  // lines are headed "You".
  const std::string person = name ? text::without_controls(*name) : std::string(YOU);
  const auto clean_summary = cleaned(summary);
  std::string out = fill(CONVERSATION_DOCUMENT, {title_of(clean_summary), date});
  for (const auto& line : transcript) {
    const std::string_view speaker = line.speaker == interview::Speaker::Orrin ? ORRIN : person;
    out += fill(CONVERSATION_LINE, {speaker, text::trim(text::without_controls(line.text))});
  }
  out += THE_PLAN;
  out += plan_sections(clean_summary, cleaned(plan));
  out += footer();
  return out;
}

// Keeps the first ten characters of the timestamp, the length of YYYY-MM-DD.
std::string date_of(std::chrono::system_clock::time_point when) {
  return report::timestamp_at(when).substr(0, DATE_SIZE);
}

std::string today() {
  return date_of(std::chrono::system_clock::now());
}

std::string file_name(const interview::Summary& summary, std::string_view word) {
  // Whole escape sequences go first, so none leaves its letters and digits in the name.
  std::u32string mapped = text::decode(text::without_controls(summary.title));
  // Anything but letters, digits, apostrophes and hyphens becomes a space, so a slash in a title
  // cannot turn into a folder separator. Runs of spaces then shrink to one: "Tea & Co. / Shop"
  // becomes "Tea Co Shop", and with the word "plan" the file is "Tea Co Shop plan.md".
  for (auto& c : mapped)
    if (!(text::is_alphanumeric(c) || c == U'\'' || c == U'-')) c = U' ';
  const std::string spaced = text::encode(mapped);
  std::string words;
  for (const auto piece : text::split_spaces(spaced)) {
    if (!words.empty()) words += ' ';
    words += piece;
  }
  // A title of punctuation alone ends up here as well as an empty one, giving for example "My app
  // plan.md".
  if (words.empty()) return fill(UNNAMED_FILE, {word});
  // Both documents of one plan keep the same words: room is counted for the longer word.
  std::size_t longest = word.size();
  for (const auto each : KEEPS.texts()) longest = std::max(longest, each.size());
  // With "conversation" as the longest word (12 bytes), taken is 1 + 12 + 21 + 3 = 37 and room is
  // 218. The longest numbered name then comes to exactly 255 bytes. The check on the next line
  // keeps the unsigned subtraction from wrapping when a word is very long.
  const std::size_t taken = 1 + longest + NUMBER_ROOM + MARKDOWN_ROOM;
  const std::size_t room = NAME_MAX_BYTES > taken ? NAME_MAX_BYTES - taken : 0;
  return fill(NAMED_FILE, {shortened(words, room), word});
}

}  // namespace preview::plan_doc
