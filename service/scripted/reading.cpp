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

constexpr std::array<std::string_view, 14> TITLE_LEAD_INS = {"i want to build ",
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
                                                             "it's basically "};
constexpr std::size_t MOST_TITLE_WORDS = 6;

// Articles, prepositions, conjunctions, pronouns and the like: a title never ends on one.
constexpr std::string_view FUNCTION_WORDS[] = {
    "a",        "an",        "the",        "this",       "that",    "these",     "those",
    "some",     "any",       "every",      "each",       "all",     "both",      "no",
    "about",    "above",     "across",     "after",      "against", "along",     "among",
    "around",   "at",        "before",     "behind",     "below",   "beneath",   "beside",
    "between",  "beyond",    "by",         "down",       "during",  "except",    "for",
    "from",     "in",        "inside",     "into",       "like",    "near",      "of",
    "off",      "on",        "onto",       "out",        "outside", "over",      "past",
    "per",      "since",     "through",    "throughout", "till",    "to",        "toward",
    "towards",  "under",     "until",      "up",         "upon",    "via",       "with",
    "within",   "without",   "and",        "or",         "but",     "nor",       "so",
    "yet",      "because",   "although",   "though",     "while",   "if",        "unless",
    "whereas",  "whether",   "than",       "as",         "i",       "me",        "my",
    "mine",     "we",        "us",         "our",        "ours",    "you",       "your",
    "yours",    "he",        "him",        "his",        "she",     "her",       "hers",
    "it",       "its",       "they",       "them",       "their",   "theirs",    "who",
    "whom",     "whose",     "which",      "what",       "where",   "when",      "myself",
    "yourself", "ourselves", "themselves", "itself",     "someone", "something", "anyone",
    "anything", "everyone",  "everything", "i'm",        "it's",    "they're"};
// Words that start a clause, where a title's noun phrase ends.
constexpr std::string_view CLAUSE_WORDS[] = {
    "that",  "which",   "who",   "whom",  "whose",   "where",    "when",
    "while", "because", "so",    "if",    "unless",  "although", "though",
    "to",    "than",    "since", "until", "whereas", "but",      "as"};
constexpr std::string_view GENERIC_WORDS[] = {"app",     "application", "apps",    "tool",
                                              "website", "site",        "program", "service",
                                              "thing",   "platform",    "way"};

// Marks at either end gone: quotes, brackets, dashes.
std::u32string without_marks(std::u32string points) {
  while (!points.empty() && !text::is_alphanumeric(points.back())) points.pop_back();
  std::size_t from = 0;
  while (from < points.size() && !text::is_alphanumeric(points[from])) ++from;
  return points.substr(from);
}

// The word as the lists hold it: lower case, no marks, and curly apostrophes made straight.
std::string bare(std::string_view word) {
  auto points = text::decode(text::lower(word));
  std::ranges::replace(points, U'\u2019', U'\'');
  return text::encode(without_marks(std::move(points)));
}

template <std::size_t N>
bool among(const std::string_view (&list)[N], std::string_view word) {
  return std::ranges::find(list, bare(word)) != std::end(list);
}

bool is_function_word(std::string_view word) {
  return among(FUNCTION_WORDS, word);
}
bool is_clause_word(std::string_view word) {
  return among(CLAUSE_WORDS, word);
}
bool is_generic(std::string_view word) {
  return among(GENERIC_WORDS, word);
}
bool has_letter(std::string_view word) {
  return !bare(word).empty();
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
  std::string_view rest = text::trim(idea);
  rest = rest.substr(0, std::min(rest.find_first_of(".,;:!?()[]\n"), rest.size()));
  for (bool again = true; again;) {
    again = false;
    for (const auto lead : TITLE_LEAD_INS) {
      const std::string head(rest.substr(0, lead.size()));
      if (rest.size() > lead.size() && text::lower(head) == lead) {
        rest.remove_prefix(lead.size());
        again = true;
      }
    }
  }
  const auto all = text::split_spaces(rest);
  std::vector<std::string_view> words;
  std::size_t at = 0;
  // Leading words such as "a", "my" or "it" start no noun phrase.
  while (at < all.size() && is_function_word(all[at])) ++at;
  // The head: up to the first word that starts a clause ("that nudges me", "to track runs").
  for (; at < all.size() && words.size() < MOST_TITLE_WORDS; ++at) {
    if (is_clause_word(all[at]) || !has_letter(all[at])) break;
    words.push_back(all[at]);
  }
  // "App" alone names nothing: the clause after it says which app.
  if (!words.empty() && is_generic(words.back()) && at < all.size() && has_letter(all[at])) {
    for (; at < all.size() && words.size() < MOST_TITLE_WORDS && has_letter(all[at]); ++at)
      words.push_back(all[at]);
  }
  while (!words.empty() && is_function_word(words.back())) words.pop_back();
  std::string title;
  for (const auto word : words) {
    if (!title.empty()) title += ' ';
    title += word;
  }
  title = text::encode(without_marks(text::decode(title)));
  if (!title.empty() && title.front() >= 'a' && title.front() <= 'z') title.front() -= 'a' - 'A';
  return title;
}

}  // namespace service::scripted
