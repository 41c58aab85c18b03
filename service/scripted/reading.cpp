/*
 * Judges free-text answers by fixed lists of words and phrases, without keeping anything between
 * calls. Answers are reduced to plain words before most lists are tried, and a listed phrase
 * counts only where it stands as whole words. named_topic finds which part of the summary is
 * meant, and new_text then cuts the replacement out of the same answer. agrees also relies on
 * named_topic, so adding a name to a topic makes fewer answers count as agreement.
 */
#include "service/scripted/reading.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "service/scripted/vague.hpp"
#include "text/text.hpp"
#include "voice/voice.hpp"

namespace service::scripted {

namespace {

// Looked for only as the first word of a sentence.
constexpr std::array<std::string_view, 5> NO_WORDS = {"no", "nope", "nah", "none", "nothing"};
// Words that turn a leading "no" into the start of something more.
constexpr std::array<std::string_view, 9> MORE_WORDS = {"but",  "also", "add",   "and",   "plus",
                                                        "want", "need", "maybe", "should"};
// Compared with the whole sentence, so "thanks" alone closes the matter but "thanks, add a search"
// doesn't match here.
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

// One of these anywhere in the answer is enough, as long as nothing from CHANGING stands beside
// it.
constexpr std::array<std::string_view, 22> AGREEING = {
    "that's right", "that is right", "right",      "yes",         "yep",         "yeah",
    "yup",          "correct",       "looks good", "looks right", "looks great", "sounds right",
    "perfect",      "agreed",        "agree",      "exactly",     "ok",          "okay",
    "fine",         "great",         "good",       "sure"};
// A single one of these cancels agreement: "yes, but shorter" has "yes" and still doesn't agree.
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
  // Two characters longer than the words, so that one space is left at each end: "good" becomes
  // six characters.
  std::string out(words.size() + 2, ' ');
  words.copy(out.data() + 1, words.size());
  return out;
}

std::string padded(std::string_view text) {
  return spaced(voice::joined(text));
}

std::size_t find_words(const std::string& padded_text, std::string_view phrase) {
  // The name lists are filled up with empty entries. Such an entry would turn into two spaces,
  // exactly what an empty answer is padded to, and would match it.
  if (phrase.empty()) return std::string::npos;
  return padded_text.find(spaced(phrase));
}

bool has_any(const std::string& padded_text, auto phrases) {
  return std::ranges::any_of(
      phrases, [&](std::string_view p) { return find_words(padded_text, p) != std::string::npos; });
}

// Words between the part's name and the new text: "who it's for should be teachers".
constexpr std::array<std::string_view, 18> CHANGE_LINKS = {
    "should be", "should say", "should read", "needs to be", "need to be", "would be",
    "could be",  "to be",      "changed to",  "change to",   "to",         "is",
    "are",       "as",         "be",          "into",        "instead",    "should"};
constexpr std::array<std::string_view, 4> CHANGE_ENDS = {"instead", "please", "thanks",
                                                         "thank you"};
// What is left when the person only said that a part is off.
constexpr std::array<std::string_view, 24> NO_NEW_TEXT = {
    "change",    "changed", "changes", "changing", "wrong", "off",   "fixed", "fix",
    "different", "updated", "update",  "not",      "right", "quite", "needs", "a",
    "bit",       "is",      "should",  "be",       "too",   "the",   "it",    "please"};

// Bytes from 0x80 up belong to UTF-8 characters beyond ASCII and count as letters, so a match next
// to an accented letter isn't a whole word. "web" in "website" fails because an "s" follows it.
bool word_at(std::string_view text, std::size_t at, std::size_t length) {
  const auto letter = [](unsigned char c) { return std::isalnum(c) || c >= 0x80; };
  return (at == 0 || !letter(text[at - 1])) &&
         (at + length >= text.size() || !letter(text[at + length]));
}

// Trims punctuation from both ends. The long dashes take several bytes each, so they can't be in
// MARKS, which is matched byte by byte; taking one off may expose more marks, hence the loop.
std::string_view strip_marks(std::string_view text) {
  constexpr std::string_view MARKS = " \t\n.,;:!-\"'=>";
  constexpr std::array<std::string_view, 2> DASHES = {"\u2014", "\u2013"};
  for (bool again = true; again;) {
    again = false;
    const auto from = text.find_first_not_of(MARKS);
    if (from == std::string_view::npos) return {};
    text = text.substr(from, text.find_last_not_of(MARKS) - from + 1);
    for (const auto dash : DASHES) {
      if (text.starts_with(dash)) text.remove_prefix(dash.size()), again = true;
      if (text.ends_with(dash)) text.remove_suffix(dash.size()), again = true;
    }
  }
  return text;
}

}  // namespace

// Finds where the new text begins, after a colon or after the part's name, then peels linking
// words off the front and courtesies off the back. "Make the feel playful instead" has "feel"
// ending at 13, loses "instead", and gives "playful".
std::optional<std::string> new_text(std::string_view answer, std::string_view topic) {
  const std::string lowered = text::lower(answer);
  // Offsets found in the lower-cased text hold in the answer when lower-casing kept its length.
  const std::string_view source = lowered.size() == answer.size() ? answer : lowered;
  std::string_view rest;
  // A colon settles the start by itself, without looking for the topic's name.
  if (const auto colon = answer.find(':'); colon != std::string_view::npos) {
    rest = answer.substr(colon + 1);
  } else {
    std::size_t end = std::string::npos;
    for (const auto& [name_topic, names] : NAMES) {
      if (name_topic != topic) continue;
      for (const auto name : names) {
        if (name.empty()) continue;
        for (auto at = lowered.find(name); at != std::string::npos;
             at = lowered.find(name, at + 1)) {
          if (!word_at(lowered, at, name.size())) continue;
          // Keeps the name that ends earliest, so that a second name of the same part further on
          // stays in the new text.
          if (end == std::string::npos || at + name.size() < end) end = at + name.size();
          break;
        }
      }
    }
    // The part isn't named as whole words and there is no colon, so there is no place to start
    // from.
    if (end == std::string::npos) return std::nullopt;
    rest = source.substr(end);
  }
  for (bool again = true; again;) {
    again = false;
    rest = strip_marks(rest);
    // Lower-cased for comparing only; the cuts are made in rest, which keeps the person's
    // capitals.
    const std::string head = text::lower(rest);
    // One link is cut per pass and the outer loop starts over, so links that follow each other all
    // go. " should be teachers" leaves "teachers".
    for (const auto link : CHANGE_LINKS) {
      if (head.starts_with(link) && word_at(head, 0, link.size())) {
        rest.remove_prefix(link.size());
        again = true;
        break;
      }
    }
    for (const auto end : CHANGE_ENDS) {
      // The length test requires something in front of the ending, so a text made up of that word
      // alone isn't cut here.
      if (head.ends_with(end) && head.size() > end.size() &&
          word_at(head, head.size() - end.size(), end.size())) {
        rest.remove_suffix(end.size());
        again = true;
        break;
      }
    }
  }
  const auto words = voice::words(rest);
  if (std::ranges::all_of(words,
                          [](const std::string& w) {
                            // What remains of "the feel is a bit off" is "a bit off", made up of
                            // listed words only, so no new text was given. With no words left the
                            // test holds as well.
                            return std::ranges::find(NO_NEW_TEXT, w) != NO_NEW_TEXT.end();
                          }) ||
      says_nothing(rest))
    return std::nullopt;
  return std::string(rest);
}

bool means_no_more(std::string_view sentence) {
  if (voice::says_nothing_else(sentence, true)) return true;
  const auto words = voice::words(sentence);
  // The first word is read below, so there has to be one.
  if (words.empty()) return false;
  const auto joined = voice::joined(sentence);
  if (std::ranges::find(DONE_ANSWERS, joined) != DONE_ANSWERS.end()) return true;
  // A leading "no" ends the matter unless a word for more follows: "nope, not now" does, "no, but
  // add search" doesn't.
  return std::ranges::find(NO_WORDS, words.front()) != NO_WORDS.end() &&
         std::ranges::none_of(words, [](const std::string& w) {
           return std::ranges::find(MORE_WORDS, w) != MORE_WORDS.end();
         });
}

bool agrees(std::string_view answer) {
  const auto text = padded(answer);
  // Naming a part of the summary rules agreement out, even in "yes, the idea is right", so such an
  // answer is handled as a possible change.
  return has_any(text, AGREEING) && !has_any(text, CHANGING) && !named_topic(answer);
}

std::optional<std::string> named_topic(std::string_view answer) {
  const auto text = padded(answer);
  std::optional<std::string> first;
  std::size_t first_at = std::string::npos;
  for (const auto& [topic, names] : NAMES) {
    for (const auto name : names) {
      const auto at = find_words(text, name);
      // The place in the answer decides, not the order of the table: "the platform and the feel"
      // gives the platform. A name that isn't found has position npos, which is below nothing, so
      // it can't win.
      if (at < first_at) {
        first_at = at;
        first = std::string(topic);
      }
    }
  }
  return first;
}

}  // namespace service::scripted
