// Words, sentences and question endings that every check is built on.
#include "voice/forms.hpp"

#include <algorithm>
#include <array>

#include "voice/voice.hpp"

namespace voice {

namespace {

constexpr char32_t RIGHT_SINGLE_QUOTE = U'\u2019';

bool is_ascii(std::string_view text) {
  unsigned char any = 0;
  for (char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// What each ASCII character does to a word: ends it, ends the sentence, is kept as the given
// (lowered) character, or is dropped.
constexpr char SPACE = 1;
constexpr char MARK = 2;
constexpr std::array<char, 128> ASCII_ROLE = [] {
  std::array<char, 128> role{};
  for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) role[static_cast<unsigned char>(c)] = SPACE;
  for (char c : {'.', '!', '?'}) role[static_cast<unsigned char>(c)] = MARK;
  for (char c = 'a'; c <= 'z'; ++c) role[static_cast<unsigned char>(c)] = c;
  for (char c = 'A'; c <= 'Z'; ++c)
    role[static_cast<unsigned char>(c)] = static_cast<char>(c - 'A' + 'a');
  for (char c = '0'; c <= '9'; ++c) role[static_cast<unsigned char>(c)] = c;
  role['\''] = '\'';
  return role;
}();

// Plain ASCII is the common case; for it the Unicode rules reduce to the table above, so it
// runs without ICU and without a check per character appended.
void append_ascii(std::string& out, std::string_view text, forms::Keep keep) {
  const std::size_t old = out.size();
  // At most a space per kept character and " \n" per sentence.
  out.resize(old + 4 * text.size() + 2);
  char* const begin = out.data();
  char* p = begin + old;
  char* sentence = p;
  bool in_word = false;
  const bool by_sentence = keep != forms::Keep::words;
  for (char c : text) {
    const char role = ASCII_ROLE[static_cast<unsigned char>(c)];
    if (role > MARK) {
      if (!in_word) *p++ = ' ';
      *p++ = role;
      in_word = true;
    } else if (role == SPACE) {
      in_word = false;
    } else if (role == MARK && by_sentence) {
      in_word = false;
      if ((c == '?') == (keep == forms::Keep::questions) && p != sentence) {
        *p++ = ' ';
        *p++ = '\n';
      } else {
        p = sentence;
      }
      sentence = p;
    }
  }
  // What follows the last mark is a sentence too, and never a question.
  if (keep == forms::Keep::questions) {
    p = sentence;
  } else if (keep == forms::Keep::statements && p != sentence) {
    *p++ = ' ';
    *p++ = '\n';
  }
  out.resize(static_cast<std::size_t>(p - begin));
}

class UnicodeWords {
 public:
  UnicodeWords(std::string& out, forms::Keep keep)
      : out_(out), keep_(keep), sentence_(out.size()) {}

  void run(std::string_view text) {
    for (char32_t c : text::decode(text)) step(c);
    end_word();
    end_sentence(false);
  }

 private:
  void step(char32_t c) {
    if (c < 0x80) {
      const char role = ASCII_ROLE[c];
      if (role > MARK) {
        keep(role);
      } else if (role == SPACE) {
        end_word();
      } else if (role == MARK && keep_ != forms::Keep::words) {
        end_word();
        end_sentence(c == '?');
      }
    } else if (c == RIGHT_SINGLE_QUOTE) {
      keep('\'');
    } else if (text::is_space(c)) {
      end_word();
    } else if (text::is_alphanumeric(c)) {
      start_word();
      out_ += text::encode(c);
      needs_lowering_ = true;
    }
  }

  void start_word() {
    if (in_word_) return;
    out_.push_back(' ');
    word_ = out_.size();
    in_word_ = true;
  }

  void keep(char lowered) {
    start_word();
    out_.push_back(lowered);
  }

  // ASCII letters were lowered as they came; lower-casing again leaves them as they are and
  // keeps the context rules (final sigma) that need the whole word.
  void end_word() {
    if (in_word_ && needs_lowering_) {
      const std::string lowered = text::lower(std::string_view(out_).substr(word_));
      out_.replace(word_, std::string::npos, lowered);
    }
    in_word_ = false;
    needs_lowering_ = false;
  }

  void end_sentence(bool question) {
    if (keep_ == forms::Keep::words) return;
    if (question == (keep_ == forms::Keep::questions) && out_.size() > sentence_) {
      out_ += " \n";
    } else {
      out_.resize(sentence_);
    }
    sentence_ = out_.size();
  }

  std::string& out_;
  const forms::Keep keep_;
  std::size_t sentence_;
  std::size_t word_ = 0;
  bool in_word_ = false;
  bool needs_lowering_ = false;
};

}  // namespace

void forms::append(std::string& out, std::string_view text, Keep keep) {
  if (is_ascii(text)) {
    append_ascii(out, text, keep);
  } else {
    UnicodeWords(out, keep).run(text);
  }
}

std::vector<std::string> words(std::string_view text) {
  std::string all;
  forms::append(all, text, forms::Keep::words);
  std::vector<std::string> result;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t start = at + 1;
    const std::size_t end = std::min(all.find(' ', start), all.size());
    result.emplace_back(all, start, end - start);
    at = end;
  }
  return result;
}

std::string joined(std::string_view text) {
  std::string all;
  forms::append(all, text, forms::Keep::words);
  if (!all.empty()) all.erase(0, 1);
  return all;
}

std::vector<std::string> sentences(std::string_view text) {
  std::vector<std::string> result;
  forms::any_sentence(text, [&](std::string_view sentence) {
    result.emplace_back(sentence);
    return false;
  });
  return result;
}

bool is_question(std::string_view sentence) {
  return !sentence.empty() && sentence.back() == '?';
}

bool ends_in_question(std::string_view text) {
  std::string_view rest = text::trim_end(text);
  // Closing marks are skipped one by one, but space before them is not trimmed again.
  while (!rest.empty() && (rest.back() == '"' || rest.back() == '\'' || rest.back() == ')')) {
    rest.remove_suffix(1);
  }
  return is_question(rest);
}

bool second_question_in_a_row(std::optional<std::string_view> previous, std::string_view draft) {
  return previous && ends_in_question(*previous) && ends_in_question(draft);
}

}  // namespace voice
