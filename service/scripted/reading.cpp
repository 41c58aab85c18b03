#include "service/scripted/reading.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "text/text.hpp"
#include "voice/voice.hpp"

namespace service::scripted {

namespace {

constexpr std::array<std::string_view, 5> NO_WORDS = {"no", "nope", "nah", "none", "nothing"};
// Words that turn a leading "no" into the start of something more.
constexpr std::array<std::string_view, 9> MORE_WORDS = {"but",  "also", "add",   "and",   "plus",
                                                        "want", "need", "maybe", "should"};
constexpr std::array<std::string_view, 14> DONE_ANSWERS = {"i'm good",
                                                           "im good",
                                                           "all done",
                                                           "done",
                                                           "we're good",
                                                           "that covers it",
                                                           "i think that covers it",
                                                           "i think that's it",
                                                           "i think that's all",
                                                           "no more",
                                                           "thanks",
                                                           "thank you",
                                                           "all set",
                                                           "i'm all set"};

constexpr std::array<std::string_view, 22> AGREEING = {
    "that's right", "that is right", "right",      "yes",         "yep",         "yeah",
    "yup",          "correct",       "looks good", "looks right", "looks great", "sounds right",
    "perfect",      "agreed",        "agree",      "exactly",     "ok",          "okay",
    "fine",         "great",         "good",       "sure"};
constexpr std::array<std::string_view, 20> CHANGING = {
    "no",     "not",   "nope",    "change", "wrong",  "instead", "actually",
    "except", "but",   "fix",     "edit",   "update", "missing", "isn't",
    "wasn't", "don't", "doesn't", "should", "add",    "remove"};

// Words that name a part of the summary, per topic.
constexpr std::array<std::pair<std::string_view, std::array<std::string_view, 10>>, 6> NAMES = {{
    {"idea", {"idea", "title", "name", "concept", "what it does", "what it is", "the app is"}},
    {"audience",
     {"audience", "who it's for", "who its for", "who it is for", "users", "user", "people",
      "customers", "for whom"}},
    {"why", {"why", "why you want it", "reason", "reasons", "motivation", "purpose"}},
    {"feel", {"feel", "feels", "feeling", "tone", "vibe", "style", "mood"}},
    {"platform",
     {"platform", "where it runs", "runs", "phone", "android", "iphone", "ios", "web", "browser",
      "desktop"}},
    {"done", {"done", "finished", "finish", "first version", "finish line", "launch", "goal"}},
}};

// The answer's words joined by single spaces, with a space at each end so that a phrase is
// found only as whole words.
// Written into a string of spaces: GCC 12 warns falsely (restrict) on " " + text + " ".
std::string spaced(std::string_view words) {
  std::string out(words.size() + 2, ' ');
  words.copy(out.data() + 1, words.size());
  return out;
}

std::string padded(std::string_view text) {
  return spaced(voice::joined(text));
}

std::size_t find_words(const std::string& padded_text, std::string_view phrase) {
  if (phrase.empty()) return std::string::npos;
  return padded_text.find(spaced(phrase));
}

bool has_any(const std::string& padded_text, auto phrases) {
  return std::ranges::any_of(
      phrases, [&](std::string_view p) { return find_words(padded_text, p) != std::string::npos; });
}

}  // namespace

bool means_no_more(std::string_view sentence) {
  if (voice::says_nothing_else(sentence, true)) return true;
  const auto words = voice::words(sentence);
  if (words.empty()) return false;
  const auto joined = voice::joined(sentence);
  if (std::ranges::find(DONE_ANSWERS, joined) != DONE_ANSWERS.end()) return true;
  return std::ranges::find(NO_WORDS, words.front()) != NO_WORDS.end() &&
         std::ranges::none_of(words, [](const std::string& w) {
           return std::ranges::find(MORE_WORDS, w) != MORE_WORDS.end();
         });
}

bool agrees(std::string_view answer) {
  const auto text = padded(answer);
  return has_any(text, AGREEING) && !has_any(text, CHANGING) && !named_topic(answer);
}

std::optional<std::string> named_topic(std::string_view answer) {
  const auto text = padded(answer);
  std::optional<std::string> first;
  std::size_t first_at = std::string::npos;
  for (const auto& [topic, names] : NAMES) {
    for (const auto name : names) {
      const auto at = find_words(text, name);
      if (at < first_at) {
        first_at = at;
        first = std::string(topic);
      }
    }
  }
  return first;
}

std::string title_from(std::string_view idea) {
  constexpr std::array<std::string_view, 22> LEAD_INS = {"i want to build ",
                                                         "i want to make ",
                                                         "i'd like to build ",
                                                         "i'd like to make ",
                                                         "i would like to build ",
                                                         "i would like to make ",
                                                         "i want to create ",
                                                         "i'm building ",
                                                         "i am building ",
                                                         "i want ",
                                                         "i'd like ",
                                                         "it's ",
                                                         "it is ",
                                                         "an app that ",
                                                         "an app for ",
                                                         "an app to ",
                                                         "an app ",
                                                         "app that ",
                                                         "a ",
                                                         "an ",
                                                         "the ",
                                                         "my "};
  constexpr std::size_t MOST_WORDS = 6;
  std::string_view rest = text::trim(idea);
  rest = rest.substr(0, std::min(rest.find_first_of(".,;:!?\n"), rest.size()));
  for (bool again = true; again;) {
    again = false;
    for (const auto lead : LEAD_INS) {
      const std::string head(rest.substr(0, lead.size()));
      if (rest.size() > lead.size() && text::lower(head) == lead) {
        rest.remove_prefix(lead.size());
        again = true;
      }
    }
  }
  std::string title;
  std::size_t count = 0;
  for (const auto piece : text::split_spaces(rest)) {
    if (count++ == MOST_WORDS) break;
    if (!title.empty()) title += ' ';
    title += piece;
  }
  if (!title.empty() && title.front() >= 'a' && title.front() <= 'z') title.front() -= 'a' - 'A';
  return title;
}

}  // namespace service::scripted
