#include "service/scripted/write_up.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "text/text.hpp"

namespace service::scripted {

namespace {

// One word of an answer with the marks around it kept apart: "(bank's," is "(", "bank's", ",".
struct Token {
  std::string lead, core, tail;
};
using Tokens = std::vector<Token>;
using Phrase = std::string_view;

// Articles, prepositions, conjunctions, pronouns and the like: a title or detail never ends on one.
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
    "anything", "everyone",  "everything", "i'm",        "it's",    "they're",   "is",
    "are",      "was",       "be",         "can",        "will",    "would",     "should",
    "you'll",   "you're",    "you've",     "you'd",      "they'll", "they've",   "they'd",
    "i'll",     "i've",      "i'd",        "we're",      "we'll",   "we've",     "we'd"};
// Words that start a clause, where a title's noun phrase ends.
constexpr std::string_view CLAUSE_WORDS[] = {
    "that",    "which", "who",     "whom",   "whose",    "where",  "when",  "while",
    "because", "so",    "if",      "unless", "although", "though", "to",    "than",
    "since",   "until", "whereas", "but",    "as",       "for",    "with",  "and",
    "or",      "in",    "on",      "of",     "by",       "from",   "about", "at"};
// Where a detail cut short by its word limit goes back to.
constexpr std::string_view CLAUSE_STARTS[] = {"who",     "that",  "which",    "where", "when",
                                              "because", "so",    "while",    "and",   "but",
                                              "or",      "since", "although", "if",    "to"};
constexpr std::string_view GENERIC_WORDS[] = {
    "app",     "application", "apps",     "tool", "website",   "site",     "program",
    "service", "thing",       "platform", "way",  "something", "software", "page"};
// Objects of "for" that name nobody in particular: "a habit tracker for people" is a habit tracker.
constexpr std::string_view ANYONE[] = {"people", "person", "users",   "user",   "everyone",
                                       "folks",  "anyone", "someone", "those",  "them",
                                       "me",     "us",     "myself",  "others", "members"};
// Where a thing is, rather than what: "my allotment site" makes an allotment seed swap.
constexpr std::string_view PLACES[] = {"site", "place", "area"};
constexpr std::string_view ARTICLES[] = {"the", "a", "an"};
constexpr std::string_view OWNERS[] = {"my", "our"};
constexpr std::string_view OF_WORDS[] = {"of", "in", "at", "from"};
constexpr std::string_view LEADING_ADJECTIVES[] = {"simple", "little", "tiny", "basic",
                                                   "new",    "small",  "nice", "cool"};
constexpr std::string_view HELPERS[] = {"helps",  "help",  "lets",    "let",
                                        "allows", "allow", "enables", "enable"};
constexpr std::string_view MODALS[] = {"can",  "could", "will", "would", "should",
                                       "must", "might", "may",  "shall", "to"};
// Past forms and modals keep their form after "the maker".
constexpr std::string_view KEEPS_FORM[] = {
    "can",    "could",  "will",   "would",  "should",   "must",     "might",    "may",
    "shall",  "can't",  "cannot", "won't",  "didn't",   "was",      "had",      "did",
    "got",    "forgot", "made",   "lost",   "went",     "saw",      "thought",  "found",
    "bought", "left",   "kept",   "came",   "ran",      "wrote",    "knew",     "took",
    "gave",   "told",   "said",   "felt",   "spent",    "built",    "sent",     "paid",
    "met",    "heard",  "began",  "wasn't", "couldn't", "wouldn't", "shouldn't"};
constexpr std::string_view ADVERBS[] = {"always",    "never", "often",     "usually", "really",
                                        "just",      "still", "sometimes", "also",    "constantly",
                                        "mostly",    "only",  "even",      "already", "basically",
                                        "generally", "mainly"};
// Nouns that take no "a": "my financial data" is the financial data.
constexpr std::string_view UNCOUNTED[] = {
    "income",   "data",     "money", "time",     "work",     "stuff",    "information", "music",
    "food",     "health",   "taxes", "finances", "expenses", "schedule", "life",        "garden",
    "business", "homework", "email", "mail",     "shopping", "budget",   "spending",    "savings"};
// People a possessive points to: "my partner" is the maker's partner, "my school" is a school.
constexpr std::string_view PEOPLE[] = {
    "partner",      "wife",      "husband", "kids",    "kid",       "children",   "child",
    "family",       "friends",   "friend",  "team",    "students",  "son",        "daughter",
    "mum",          "mom",       "dad",     "parents", "parent",    "colleagues", "coworkers",
    "clients",      "customers", "class",   "staff",   "neighbors", "neighbours", "members",
    "club",         "group",     "band",    "sister",  "sisters",   "brother",    "brothers",
    "grandparents", "boss",      "readers", "users"};
constexpr std::string_view NAMES[] = {"android", "iphone", "iphones", "ipad",   "ios",
                                      "mac",     "macos",  "windows", "linux",  "apple",
                                      "google",  "excel",  "slack",   "chrome", "safari",
                                      "firefox", "i",      "csv",     "pdf"};

// Lead-ins and hedges dropped from the start of any answer.
constexpr Phrase FILLERS[] = {
    "um",           "uh",         "umm",       "well",     "so",    "basically", "honestly",
    "i think",      "i guess",    "i suppose", "probably", "maybe", "kind of",   "sort of",
    "i mean",       "you know",   "actually",  "ideally",  "hmm",   "like",      "just",
    "ok",           "okay",       "oh",        "yeah",     "yes",   "i'd say",   "i would say",
    "to be honest", "definitely", "really"};
// Hedges dropped wherever they stand.
constexpr Phrase INNER_FILLERS[] = {"kind of", "sort of", "basically", "honestly", "you know",
                                    "i guess", "i think", "i mean",    "i suppose"};

struct LeadIns {
  std::string_view topic;
  std::array<Phrase, 12> phrases;
};
// What people say before the point, per topic.
constexpr std::array<LeadIns, 6> TOPIC_LEAD_INS = {{
    {"idea",
     {"i want to build", "i want to make", "i want to create", "i'd like to build",
      "i'd like to make", "i would like to build", "i would like to make", "i'm building",
      "i am building", "the idea is", "my idea is", "it's basically"}},
    {"audience", {"it's for", "it is for", "it would be for", "mainly", "mostly", "for"}},
    {"why", {"because", "since", "i want it because", "the reason is", "cause"}},
    {"feel",
     {"i want it to feel", "i'd like it to feel", "it should feel", "i want it to be",
      "it should be", "it should", "i want it", "feel", "feels", "like it's"}},
    {"platform",
     {"it should run on", "it runs on", "i'd like it on", "i want it on", "it should be on",
      "it should be", "on", "ideally on", "it'll be on", "mostly on"}},
    {"done",
     {"it's done when", "it is done when", "done when", "i'd call it done when",
      "it's finished when", "when", "once", "if", "done is when", "done means"}},
}};
constexpr Phrase IDEA_LEAD_INS[] = {"i want", "i'd like", "it's", "it is", "it would be"};

constexpr std::size_t CUT_MARK_LENGTH = 3;  // "..."
// A row of this many words or more reads as a sentence and gets a full stop.
constexpr std::size_t SENTENCE_WORDS = 4;

std::string key(std::string_view core) {
  // Most words are ASCII: lower-cased here, without a trip through ICU.
  if (std::ranges::all_of(core, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(core);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  auto points = text::decode(text::lower(core));
  std::ranges::replace(points, U'\u2019', U'\'');
  return text::encode(points);
}

template <std::size_t N>
bool among(const std::string_view (&list)[N], std::string_view word) {
  return std::ranges::find(list, key(word)) != std::end(list);
}

// A row holds ROW_LIMIT characters, a title TITLE_WORDS words: words far beyond those never make
// it in, so a long answer costs no more than a short one.
constexpr std::size_t MOST_ROW_TOKENS = 200;
constexpr std::size_t MOST_TITLE_TOKENS = 40;

constexpr std::size_t BYTES_PER_TOKEN = 12;

Tokens tokens(std::string_view text, std::size_t most = MOST_ROW_TOKENS) {
  // Only the start is split: cut at a space, so no character is cut in two.
  if (text.size() > most * BYTES_PER_TOKEN) {
    const auto space = text.find_first_of(" \t\n", most * BYTES_PER_TOKEN);
    text = text.substr(0, space);
  }
  Tokens out;
  for (const auto piece : text::split_spaces(text)) {
    if (out.size() == most) break;
    const auto points = text::decode(piece);
    std::size_t from = 0, to = points.size();
    while (from < to && !text::is_alphanumeric(points[from])) ++from;
    while (to > from && !text::is_alphanumeric(points[to - 1])) --to;
    out.push_back({text::encode(points.substr(0, from)),
                   text::encode(points.substr(from, to - from)), text::encode(points.substr(to))});
  }
  return out;
}

std::string joined(const Tokens& tokens) {
  std::string out;
  for (const auto& t : tokens) {
    const auto word = t.lead + t.core + t.tail;
    if (word.empty()) continue;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

bool closes(const Token& t) {
  return t.tail.find_first_of(".!?") != std::string::npos;
}
bool breaks(const Token& t) {
  return !t.tail.empty() || (t.core.empty() && !t.lead.empty());
}

// Phrases are lower case with single spaces.
std::size_t phrase_words(Phrase phrase) {
  return phrase.empty() ? 0 : static_cast<std::size_t>(std::ranges::count(phrase, ' ')) + 1;
}

Phrase first_word(Phrase phrase) {
  return phrase.substr(0, phrase.find(' '));
}

// Whether the phrase's words stand at `at`, with no mark inside the phrase.
bool starts_with(const Tokens& tokens, std::size_t at, Phrase phrase) {
  // Phrases are lower case with single spaces.
  for (std::size_t i = at;; ++i) {
    const auto space = phrase.find(' ');
    const auto word = phrase.substr(0, space);
    if (i >= tokens.size() || key(tokens[i].core) != word) return false;
    if (space == Phrase::npos) return true;
    if (!tokens[i].tail.empty()) return false;
    phrase.remove_prefix(space + 1);
  }
}

// Removes `count` words at `at`; a closing mark of the last goes to the word before.
void erase(Tokens& tokens, std::size_t at, std::size_t count) {
  const auto tail = tokens[at + count - 1].tail;
  const auto lead = tokens[at].lead;
  tokens.erase(tokens.begin() + static_cast<long>(at),
               tokens.begin() + static_cast<long>(at + count));
  if (at > 0 && tail.find_first_of(".!?") != std::string::npos) tokens[at - 1].tail = tail;
  if (at < tokens.size() && !lead.empty() && tokens[at].lead.empty()) tokens[at].lead = lead;
}

// Drops the phrases at the start for as long as one matches and words are left after it.
template <class List>
bool drop_leading(Tokens& tokens, const List& phrases) {
  bool dropped = false;
  for (bool again = true; again;) {
    again = false;
    for (const auto phrase : phrases) {
      const auto n = phrase_words(phrase);
      if (n > 0 && tokens.size() > n && starts_with(tokens, 0, phrase)) {
        erase(tokens, 0, n);
        again = dropped = true;
      }
    }
  }
  return dropped;
}

std::string third_person(const std::string& verb) {
  if (verb == "am" || verb == "are") return "is";
  if (verb == "have") return "has";
  if (verb == "do") return "does";
  if (verb == "don't") return "doesn't";
  if (verb == "haven't") return "hasn't";
  if (verb == "aren't") return "isn't";
  if (verb.ends_with("ed") || among(KEEPS_FORM, verb) || is_function_word(verb)) return verb;
  if (verb.ends_with("s") || verb.ends_with("sh") || verb.ends_with("ch") || verb.ends_with("x") ||
      verb.ends_with("z") || verb.ends_with("o"))
    return verb + "es";
  if (verb.size() > 1 && verb.ends_with("y") &&
      std::string_view("aeiou").find(verb[verb.size() - 2]) == std::string_view::npos)
    return verb.substr(0, verb.size() - 1) + "ies";
  return verb + "s";
}

// The person's first person turned to the app's view: "I keep" is "the maker keeps", "my school"
// is "a school", "my partner" is "the maker's partner"; after one mention, "they" and "their".
void turn_person(Tokens& tokens) {
  bool mentioned = false;
  const auto maker = [&](std::string_view first, std::string_view later) {
    std::string out(mentioned ? later : first);
    mentioned = true;
    return out;
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    auto& t = tokens[i];
    const auto k = key(t.core);
    if (k == "i'm" || k == "we're") {
      t.core = maker("the maker is", "they are");
    } else if (k == "i've" || k == "we've") {
      t.core = maker("the maker has", "they have");
    } else if (k == "i'd" || k == "we'd") {
      t.core = maker("the maker would", "they would");
    } else if (k == "i'll" || k == "we'll") {
      t.core = maker("the maker will", "they will");
    } else if (k == "i" || k == "we") {
      const bool later = mentioned;
      t.core = maker("the maker", "they");
      std::size_t v = i + 1;
      while (v < tokens.size() && among(ADVERBS, tokens[v].core) && tokens[v - 1].tail.empty()) ++v;
      if (v < tokens.size() && tokens[v - 1].tail.empty() && !tokens[v].core.empty()) {
        const auto verb = key(tokens[v].core);
        if (later)
          tokens[v].core = verb == "am" ? "are" : tokens[v].core;
        else
          tokens[v].core = third_person(verb);
      }
    } else if (k == "me" || k == "us" || k == "myself" || k == "ourselves") {
      // "people like me" are people like the maker, however often the maker came up.
      const bool like = i > 0 && key(tokens[i - 1].core) == "like";
      t.core = like ? (mentioned = true, "the maker") : maker("the maker", "them");
    } else if (k == "mine" || k == "ours") {
      t.core = maker("the maker's", "theirs");
    } else if (k == "my" || k == "our") {
      const auto next = i + 1 < tokens.size() ? key(tokens[i + 1].core) : std::string();
      const auto after = i + 2 < tokens.size() ? key(tokens[i + 2].core) : std::string();
      if (among(PEOPLE, next) || (t.tail.empty() && among(PEOPLE, after))) {
        t.core = maker("the maker's", "their");
      } else if (next.empty() || mentioned) {
        t.core = mentioned ? "their" : "the maker's";
      } else if (among(UNCOUNTED, next) ||
                 (t.tail.empty() && tokens[i + 1].tail.empty() && among(UNCOUNTED, after))) {
        t.core = maker("the maker's", "their");
      } else if (next.ends_with("'s")) {
        t.core = "the";
      } else if (next.ends_with('s') && !next.ends_with("ss")) {
        t.core.clear();
      } else {
        t.core = std::string_view("aeio").find(next.front()) != std::string_view::npos ? "an" : "a";
      }
    }
  }
  std::erase_if(tokens,
                [](const Token& t) { return t.lead.empty() && t.core.empty() && t.tail.empty(); });
}

// The person's first person as the interviewer says it back to them: "my family" is "your
// family", "I keep" is "you keep".
void to_second_person(Tokens& tokens) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 18> YOU = {
      {{"i", "you"},
       {"we", "you"},
       {"me", "you"},
       {"us", "you"},
       {"my", "your"},
       {"our", "your"},
       {"mine", "yours"},
       {"ours", "yours"},
       {"myself", "yourself"},
       {"ourselves", "yourselves"},
       {"i'm", "you're"},
       {"we're", "you're"},
       {"i've", "you've"},
       {"we've", "you've"},
       {"i'd", "you'd"},
       {"we'd", "you'd"},
       {"i'll", "you'll"},
       {"we'll", "you'll"}}};
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    auto& t = tokens[i];
    const auto k = key(t.core);
    if ((k == "am" || k == "was") && i > 0 && key(tokens[i - 1].core) == "i")
      t.core = k == "am" ? "are" : "were";
    for (const auto& [from, to] : YOU)
      if (k == from) t.core = to;
  }
}

void capitalise(std::string& word) {
  if (word.size() > 1 && std::isupper(static_cast<unsigned char>(word[1]))) return;
  if (!word.empty() && word.front() >= 'a' && word.front() <= 'z') word.front() -= 'a' - 'A';
}

// Sentence starts in capitals.
void capitalise_sentences(Tokens& tokens) {
  bool start = true;
  for (auto& t : tokens) {
    if (start && !t.core.empty()) {
      capitalise(t.core);
      start = false;
    }
    if (closes(t)) start = true;
  }
}

// The words up to `most` characters, cut after a comma or before a joining word, without a
// function word at the end, closed with a full stop.
Tokens cut_to(const Tokens& tokens, std::size_t most) {
  Tokens kept;
  std::size_t length = 0, comma = 0, clause = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const auto word = tokens[i].lead + tokens[i].core + tokens[i].tail;
    length += (kept.empty() ? 0 : 1) + text::length(word);
    if (length + 1 > most) break;
    kept.push_back(tokens[i]);
    if (!tokens[i].tail.empty()) comma = kept.size();
    if (i + 1 < tokens.size() && among(CLAUSE_WORDS, tokens[i + 1].core)) clause = kept.size();
  }
  // A comma is the better place to stop, unless it leaves less than half.
  if (comma > 0 && comma * 2 >= kept.size())
    kept.resize(comma);
  else if (clause > 0 && clause * 2 >= kept.size())
    kept.resize(clause);
  while (kept.size() > 1 && is_function_word(kept.back().core)) kept.pop_back();
  // One word longer than the row: its start, marked as cut.
  if (kept.empty() && !tokens.empty()) {
    const auto points = text::decode(tokens.front().lead + tokens.front().core);
    kept.push_back({"", text::encode(points.substr(0, most - CUT_MARK_LENGTH)), "..."});
    return kept;
  }
  if (!kept.empty()) kept.back().tail = ".";
  return kept;
}

std::vector<Tokens> sentences_of(const Tokens& tokens) {
  std::vector<Tokens> out(1);
  for (const auto& t : tokens) {
    out.back().push_back(t);
    if (closes(t)) out.emplace_back();
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

std::string singular(std::string word) {
  const auto k = key(word);
  if (k.ends_with("'s")) return word.substr(0, word.size() - 2);
  if (k.size() > 4 && k.ends_with("ies")) return word.substr(0, word.size() - 3) + "y";
  if (k.ends_with("sses") || k.ends_with("ches") || k.ends_with("shes") || k.ends_with("xes"))
    return word.substr(0, word.size() - 2);
  if (k.size() > 3 && k.ends_with('s') && !k.ends_with("ss") && !k.ends_with("us") &&
      !k.ends_with("is"))
    return word.substr(0, word.size() - 1);
  return word;
}

bool vowel(char c) {
  return std::string_view("aeiou").find(c) != std::string_view::npos;
}

// "tracks" or "track" as the one who does it: "tracker"; "plan": "planner"; "tidy": "tidier".
std::string agent(std::string verb, bool third) {
  if (third) {
    if (verb.ends_with("ies"))
      verb = verb.substr(0, verb.size() - 3) + "y";
    else if (verb.ends_with("ches") || verb.ends_with("shes") || verb.ends_with("sses") ||
             verb.ends_with("xes") || verb.ends_with("zes"))
      verb = verb.substr(0, verb.size() - 2);
    else
      verb.pop_back();
  }
  if (verb.ends_with('e')) return verb + "r";
  const auto n = verb.size();
  if (n > 1 && verb.back() == 'y' && !vowel(verb[n - 2])) return verb.substr(0, n - 1) + "ier";
  if (n >= 3 && n <= 4 && !vowel(verb[n - 1]) &&
      std::string_view("wxy").find(verb[n - 1]) == std::string_view::npos && vowel(verb[n - 2]) &&
      !vowel(verb[n - 3]))
    return verb + verb.back() + "er";
  return verb + "er";
}

bool plain_word(std::string_view word) {
  return !word.empty() && std::ranges::all_of(word, [](char c) { return c >= 'a' && c <= 'z'; });
}

// "[that] tracks my runs", "[to] plan my week", "[that] helps me sort my taxes": the app named
// by what it does, "Run tracker". Empty when the words do not read that way.
std::string named_by_doing(const Tokens& rest) {
  std::size_t at = 0;
  if (rest.empty() || !rest[at].tail.empty()) return {};
  bool third = key(rest[at].core) != "to";
  if (key(rest[at].core) == "to" || among(CLAUSE_WORDS, rest[at].core)) ++at;
  if (at < rest.size() && among(HELPERS, rest[at].core)) {
    ++at;
    if (at < rest.size() && among(ANYONE, rest[at].core))
      ++at;
    else
      return {};
    if (at < rest.size() && key(rest[at].core) == "to") ++at;
    third = false;
  } else if (at < rest.size() && among(MODALS, rest[at].core)) {
    ++at;
    third = false;
  }
  if (at >= rest.size() || !rest[at].tail.empty()) return {};
  const auto verb = key(rest[at].core);
  if (!plain_word(verb) || is_function_word(verb) || verb.size() < 3) return {};
  if (third && (!verb.ends_with('s') || verb.ends_with("ss"))) return {};
  ++at;
  Tokens object;
  while (at < rest.size() && (among(ANYONE, rest[at].core) || key(rest[at].core) == "my" ||
                              key(rest[at].core) == "our" || key(rest[at].core) == "the" ||
                              key(rest[at].core) == "a" || key(rest[at].core) == "an" ||
                              key(rest[at].core) == "their" || key(rest[at].core) == "your"))
    ++at;
  for (; at < rest.size() && object.size() < 3; ++at) {
    if (is_function_word(rest[at].core) || among(CLAUSE_WORDS, rest[at].core)) break;
    object.push_back(rest[at]);
    if (!rest[at].tail.empty()) break;
  }
  std::string out;
  for (auto& t : object) {
    out += singular(key(t.core)) + " ";
  }
  out += agent(verb, third);
  if (object.empty()) out += " app";
  return out;
}

std::string words_of(const Tokens& tokens) {
  std::string out;
  for (const auto& t : tokens) {
    if (t.core.empty()) continue;
    if (!out.empty()) out += ' ';
    out += t.core;
  }
  return out;
}

// At most TITLE_WORDS words and TITLE_LIMIT characters, ending on a word of substance.
std::string fitted(Tokens words) {
  if (words.size() > TITLE_WORDS) words.resize(TITLE_WORDS);
  const auto trim_end = [&] {
    while (!words.empty() &&
           (is_function_word(words.back().core) || among(ANYONE, words.back().core)))
      words.pop_back();
  };
  trim_end();
  while (text::length(words_of(words)) > TITLE_LIMIT) {
    words.pop_back();
    trim_end();
  }
  auto title = words_of(words);
  if (!title.empty() &&
      !(title.size() > 1 && title[0] == 'i' && title[1] >= 'A' && title[1] <= 'Z'))
    capitalise(title);
  return title;
}

}  // namespace

bool is_function_word(std::string_view word) {
  return among(FUNCTION_WORDS, word);
}

std::string write_up(std::string_view topic, std::string_view answer, View view) {
  auto all = tokens(answer);
  drop_leading(all, FILLERS);
  for (const auto& lead_ins : TOPIC_LEAD_INS) {
    if (lead_ins.topic != topic) continue;
    std::vector<Phrase> phrases;
    for (const auto p : lead_ins.phrases)
      if (!p.empty()) phrases.push_back(p);
    if (topic == "idea")
      phrases.insert(phrases.end(), std::begin(IDEA_LEAD_INS), std::end(IDEA_LEAD_INS));
    drop_leading(all, phrases);
    drop_leading(all, FILLERS);
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto word = key(all[i].core);
    for (const auto phrase : INNER_FILLERS) {
      const auto n = phrase_words(phrase);
      if (first_word(phrase) == word && all.size() > n && starts_with(all, i, phrase)) {
        erase(all, i, n);
        break;
      }
    }
  }
  if (view == View::app)
    turn_person(all);
  else
    to_second_person(all);
  capitalise_sentences(all);
  if (all.empty()) all = tokens(answer);
  Tokens row;
  std::size_t length = 0;
  for (const auto& sentence : sentences_of(all)) {
    const auto words = joined(sentence);
    const auto more = (row.empty() ? 0 : 1) + text::length(words);
    if (length + more > ROW_LIMIT) {
      if (row.empty()) row = cut_to(sentence, ROW_LIMIT);
      break;
    }
    row.insert(row.end(), sentence.begin(), sentence.end());
    length += more;
  }
  if (!row.empty() && !closes(row.back())) {
    auto& tail = row.back().tail;
    while (!tail.empty() && std::string_view(",;:-").find(tail.back()) != std::string_view::npos)
      tail.pop_back();
    const auto so_far = joined(row);
    if (text::split_spaces(so_far).size() >= SENTENCE_WORDS && !closes(row.back()) &&
        text::length(so_far) < ROW_LIMIT)
      tail += ".";
  }
  return joined(row);
}

std::string title_from(std::string_view idea) {
  auto first = text::trim(idea);
  first = first.substr(0, std::min(first.find_first_of(".,;:!?()[]\n"), first.size()));
  if (const auto dash = first.find(" \u2014 "); dash != std::string_view::npos)
    first = first.substr(0, dash);
  if (const auto dash = first.find(" - "); dash != std::string_view::npos)
    first = first.substr(0, dash);
  auto all = tokens(first, MOST_TITLE_TOKENS);
  drop_leading(all, FILLERS);
  for (const auto& lead_ins : TOPIC_LEAD_INS) {
    if (lead_ins.topic != "idea") continue;
    std::vector<Phrase> phrases(lead_ins.phrases.begin(), lead_ins.phrases.end());
    phrases.insert(phrases.end(), std::begin(IDEA_LEAD_INS), std::end(IDEA_LEAD_INS));
    std::erase(phrases, Phrase());
    drop_leading(all, phrases);
  }
  std::erase_if(all, [](const Token& t) { return t.core.empty(); });
  std::size_t at = 0;
  while (at < all.size() &&
         (is_function_word(all[at].core) || among(LEADING_ADJECTIVES, all[at].core)))
    ++at;
  Tokens head;
  for (; at < all.size() && !among(CLAUSE_WORDS, all[at].core) && !is_function_word(all[at].core);
       ++at)
    head.push_back(all[at]);
  const Tokens rest(all.begin() + static_cast<long>(at), all.end());
  const bool generic = head.empty() || among(GENERIC_WORDS, head.back().core);
  if (generic) {
    if (auto named = named_by_doing(rest); !named.empty()) {
      // "A desktop tool that reads statements": a desktop statement reader.
      for (std::size_t m = head.size(); m-- > 0;)
        if (!among(GENERIC_WORDS, head[m].core)) named = key(head[m].core) + " " + named;
      return fitted(tokens(named));
    }
    // The app said what it is for: "an app for my book club" is a book club app.
    Tokens out = head;
    for (const auto& t : rest) {
      if (is_function_word(t.core) || among(ANYONE, t.core)) {
        if (out.size() > head.size()) break;
        continue;
      }
      out.push_back(t);
    }
    if (out.size() > head.size() && !head.empty()) {
      Tokens swapped(out.begin() + static_cast<long>(head.size()), out.end());
      swapped.insert(swapped.end(), head.begin(), head.end());
      out = swapped;
    }
    return fitted(out);
  }
  // "for my family": a family recipe box; "for people": nobody in particular; "for small boats":
  // kept, it says which.
  if (!rest.empty() && key(rest[0].core) == "for" && rest.size() > 1) {
    std::size_t o = 1;
    while (o < rest.size() && among(ARTICLES, rest[o].core)) ++o;
    // "for the members of my allotment site": the site is what says which.
    if (o < rest.size() && among(ANYONE, rest[o].core)) {
      ++o;
      if (o + 1 < rest.size() && among(OF_WORDS, rest[o].core) && among(OWNERS, rest[o + 1].core))
        ++o;
      else
        return fitted(head);
    }
    if (o < rest.size() && among(OWNERS, rest[o].core)) {
      Tokens object;
      for (++o; o < rest.size() && object.size() < 2 && !is_function_word(rest[o].core) &&
                !among(CLAUSE_WORDS, rest[o].core);
           ++o)
        object.push_back(rest[o]);
      if (object.size() > 1 && among(PLACES, object.back().core)) object.pop_back();
      if (!object.empty() && object.size() + head.size() <= TITLE_WORDS) {
        for (auto& t : object) t.core = key(t.core);
        head.front().core = inside(head.front().core);
        object.insert(object.end(), head.begin(), head.end());
        return fitted(object);
      }
    } else if (o < rest.size()) {
      Tokens out = head;
      for (std::size_t k = 0; k < o; ++k) out.push_back(rest[k]);
      for (; o < rest.size() && out.size() < TITLE_WORDS && !among(CLAUSE_WORDS, rest[o].core) &&
             !among(ANYONE, rest[o].core) && !among(OWNERS, rest[o].core);
           ++o)
        out.push_back(rest[o]);
      const auto title = fitted(out);
      if (text::split_spaces(title).size() > head.size()) return title;
    }
  }
  return fitted(head);
}

std::string detail(std::string_view row, std::size_t most) {
  auto all = tokens(row);
  Tokens kept;
  bool full = false;  // stopped by the word limit, inside a clause
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& t = all[i];
    if (t.core.empty()) break;
    kept.push_back(t);
    if (breaks(t)) break;
    if (kept.size() == most) {
      full = i + 1 < all.size() && !all[i + 1].core.empty();
      break;
    }
  }
  // Cut short inside a clause: back to where a clause or phrase starts ("freelancers like you
  // who hate doing" is "freelancers like you").
  if (full) {
    for (std::size_t at = kept.size(); at-- > 2;) {
      if (among(CLAUSE_STARTS, kept[at].core)) {
        kept.resize(at);
        break;
      }
    }
  }
  while (kept.size() > 1 &&
         (is_function_word(kept.back().core) || among(CLAUSE_WORDS, kept.back().core)))
    kept.pop_back();
  if (!kept.empty()) kept.back().tail.clear();
  return joined(kept);
}

std::string inside(std::string_view text) {
  std::string out(text);
  const auto words = text::split_spaces(out);
  if (words.empty()) return out;
  const auto first = std::string(words.front());
  const bool capitals = first.size() > 1 && std::isupper(static_cast<unsigned char>(first[1]));
  if (!capitals && !among(NAMES, first) && out.front() >= 'A' && out.front() <= 'Z')
    out.front() += 'a' - 'A';
  return out;
}

}  // namespace service::scripted
