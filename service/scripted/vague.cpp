/*
 * Decides whether an answer is too empty to record, by narrowing it down in steps. The limits on
 * length come first: a single character is vague, and a long answer is let through without further
 * study. Otherwise the hedges are taken out, and what remains is joined again and held against the
 * stock phrases, then the minimum for very short text, then the test for keyboard mashing. The
 * steps share no state, and the first one to reach a verdict ends the call.
 */
#include "service/scripted/vague.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "text/text.hpp"
#include "voice/voice.hpp"

namespace service::scripted {

namespace {

// Words that add nothing either way: dropped before the answer is judged.
constexpr std::array<std::string_view, 32> HEDGES = {
    "i",    "i'm", "im",  "am",    "really", "honestly", "yet",    "sorry",    "lol", "haha", "tbh",
    "just", "for", "now", "right", "at",     "the",      "moment", "um",       "uh",  "hmm",  "hm",
    "well", "so",  "oh",  "still", "quite",  "very",     "kinda",  "actually", "and", "or"};

// What is left of a vague answer once the hedges are gone, in English and a few other
// languages.
constexpr std::array<std::string_view, 93> NOTHING_SAID = {"that's right",
                                                           "correct",
                                                           "exactly",
                                                           "true",
                                                           "fine",
                                                           "good",
                                                           "great",
                                                           "cool",
                                                           "nice",
                                                           "thanks",
                                                           "thank you",
                                                           "right",
                                                           "open",
                                                           "leave it open",
                                                           "it's open",
                                                           "keep it open",
                                                           "its open",
                                                           "idk",
                                                           "dunno",
                                                           "dont know",
                                                           "don't know",
                                                           "do not know",
                                                           "no idea",
                                                           "not sure",
                                                           "unsure",
                                                           "whatever",
                                                           "anything",
                                                           "nothing",
                                                           "none",
                                                           "no",
                                                           "nah",
                                                           "nope",
                                                           "pass",
                                                           "skip",
                                                           "no clue",
                                                           "who knows",
                                                           "meh",
                                                           "eh",
                                                           "idc",
                                                           "don't care",
                                                           "dont care",
                                                           "maybe",
                                                           "tbd",
                                                           "not decided",
                                                           "haven't decided",
                                                           "havent decided",
                                                           "undecided",
                                                           "no preference",
                                                           "doesn't matter",
                                                           "doesnt matter",
                                                           "any",
                                                           "nothing special",
                                                           "same",
                                                           "ok",
                                                           "okay",
                                                           "sure",
                                                           "yes",
                                                           "yeah",
                                                           "yep",
                                                           "something",
                                                           "stuff",
                                                           "things",
                                                           "good question",
                                                           "why not",
                                                           "what do you mean",
                                                           "like what",
                                                           "huh",
                                                           "what",
                                                           "such as",
                                                           "example",
                                                           "for example",
                                                           "no thoughts",
                                                           "haven't thought about it",
                                                           "not thought about it",
                                                           "can't say",
                                                           "cant say",
                                                           "je ne sais pas",
                                                           "sais pas",
                                                           "aucune idée",
                                                           "no sé",
                                                           "no se",
                                                           "ni idea",
                                                           "keine ahnung",
                                                           "weiß nicht",
                                                           "weiss nicht",
                                                           "non lo so",
                                                           "non so",
                                                           "não sei",
                                                           "nao sei",
                                                           "不知道",
                                                           "わからない",
                                                           "分からない"};

// A short answer that is a real word although it has at most two letters.
constexpr std::array<std::string_view, 10> SHORT_WORDS = {"me", "us", "ios", "pc", "tv",
                                                          "vr", "ar", "ai",  "uk", "eu"};

// Only runs read left to right inside one row are found: "sdfg" is in the second row, "gfds" is in
// none.
constexpr std::array<std::string_view, 3> KEY_ROWS = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// Applies to the vowel test alone. "html" has four letters and no vowel, so a lower limit would
// turn it into a mash.
constexpr std::size_t MASH_LENGTH = 5;
constexpr std::size_t FEWEST_LETTERS = 3;
// Counted before the hedges are removed, so twelve words are still examined and thirteen are not.
constexpr std::size_t MOST_VAGUE_WORDS = 12;
// Measured in bytes, not characters: in a script that takes three bytes a character in UTF-8, the
// 81st character crosses it.
constexpr std::size_t MOST_VAGUE_BYTES = 240;

// The cast matters where char is signed: the bytes of a UTF-8 character outside ASCII would be
// negative there and count as below 0x80.
bool ascii(std::string_view word) {
  return std::ranges::all_of(word, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Letters struck without a word: a row of the keyboard, one key held, or no vowel at all.
bool mashed(std::string_view word) {
  // A word with a capital, a digit, an apostrophe or a non-ASCII byte is never a mash. The minimum
  // length also guarantees that front() below has a letter to return.
  if (word.size() < 4 || !std::ranges::all_of(word, [](char c) { return c >= 'a' && c <= 'z'; }))
    return false;
  // "aaaaaa" is all vowels and would pass the vowel test, so one held key needs a check of its
  // own.
  if (std::ranges::all_of(word, [&](char c) { return c == word.front(); })) return true;
  // Four letters are enough here, so "asdf" is caught although it is too short for the vowel test.
  if (std::ranges::any_of(KEY_ROWS, [&](auto row) { return row.find(word) != row.npos; }))
    return true;
  if (word.size() < MASH_LENGTH) return false;
  // y counts as a vowel, so "rhythm" has one and stays a word: 1 * 6 is not less than 6.
  const auto vowels = std::ranges::count_if(
      word, [](char c) { return std::string_view("aeiouy").find(c) != std::string_view::npos; });
  // Without a vowel, every word that gets this far is a mash, since 0 is below its length. With
  // one vowel it takes at least seven letters: "sdkfjahg" has eight, and 6 < 8. The cast keeps
  // both sides of the comparison signed.
  return vowels * 6 < static_cast<long>(word.size());
}

}  // namespace

// The order of the checks decides the result: stock phrases are tried before the short-word
// exceptions, and the mash test sees only what neither settled. A false result means that no check
// matched, not that the answer fits the question.
bool says_nothing(std::string_view answer) {
  const auto trimmed = text::trim(answer);
  if (text::length(trimmed) <= 1) return true;
  // A long answer says something, whatever it is; and its length costs nothing more here.
  if (trimmed.size() > MOST_VAGUE_BYTES || text::split_spaces(trimmed).size() > MOST_VAGUE_WORDS)
    return false;
  // Lookups are exact and the lists are in lowercase, so a match depends on voice::words giving
  // words in that form.
  std::vector<std::string> kept;
  // Hedges go wherever they stand, not only at the start: "honestly i don't know yet" keeps
  // "don't" and "know", which join to a listed phrase.
  for (auto& word : voice::words(trimmed)) {
    if (std::ranges::find(HEDGES, word) == HEDGES.end()) kept.push_back(std::move(word));
  }
  // Hedges alone, as in "um well", leave nothing to judge.
  if (kept.empty()) return true;
  std::string joined;
  // Summed without the joining spaces, so "a b" counts as 2 although joined is three bytes long.
  std::size_t letters = 0;
  for (const auto& word : kept) {
    if (!joined.empty()) joined += ' ';
    joined += word;
    letters += text::length(word);
  }
  // The whole remainder has to equal an entry: "no" is vague, but "no ads" is not.
  if (std::ranges::find(NOTHING_SAID, joined) != NOTHING_SAID.end()) return true;
  // Two characters can be a full answer in other scripts, so only ASCII text is held to the
  // minimum. "us" falls below it and is spared by SHORT_WORDS; "xq" is not.
  if (ascii(joined) && letters < FEWEST_LETTERS &&
      std::ranges::find(SHORT_WORDS, joined) == SHORT_WORDS.end())
    return true;
  // One real word saves the answer: "asdf qwer" is all mash, "asdf recipes" is not.
  return std::ranges::all_of(kept, [](const std::string& w) { return mashed(w); });
}

}  // namespace service::scripted
