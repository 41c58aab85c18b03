// Words, sentences and question endings that every check is built on.
#include "voice/forms.hpp"

#include <algorithm>
#include <array>

#include "voice/voice.hpp"

namespace voice {

namespace {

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

// The lead byte at i and the continuation bytes after it, up to the length the lead announces.
// Decoding never joins bytes across a non-continuation byte, so decoding this stretch alone
// gives what decoding the whole text would, valid or not.
std::size_t sequence_size(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t size = 1;
  while (size < announced && i + size < text.size() &&
         (static_cast<unsigned char>(text[i + size]) & 0xC0) == 0x80) {
    ++size;
  }
  return size;
}

bool is_right_single_quote(std::string_view bytes) {
  return bytes == "\u2019";
}

// Writes into room made in advance rather than appending byte by byte: these texts are walked
// for every draft, over every earlier reply.
class Appender {
 public:
  Appender(std::string& out, std::string_view text, forms::Scope scope)
      : out_(out), text_(text), scope_(scope), at_(out.size()), sentence_(at_) {
    make_room(0);
  }

  void run() {
    while (true) {
      ascii_run();
      if (i_ == text_.size()) break;
      const auto lead = static_cast<unsigned char>(text_[i_]);
      if (lead < 0x80) {
        // A word holding non-ASCII letters ends here and is lower-cased as a whole.
        end_word();
        continue;
      }
      const std::string_view sequence = text_.substr(i_, sequence_size(text_, i_));
      if (is_right_single_quote(sequence)) {
        keep('\'');
        i_ += sequence.size();
        continue;
      }
      for (char32_t c : text::decode(sequence)) {
        if (c < 0x80) {
          ascii(static_cast<char>(c));
        } else if (text::is_space(c)) {
          end_word();
        } else if (text::is_alphanumeric(c)) {
          start_word();
          const std::string bytes = text::encode(c);
          std::ranges::copy(bytes, out_.begin() + static_cast<std::ptrdiff_t>(at_));
          at_ += bytes.size();
          needs_lowering_ = true;
        }
      }
      i_ += sequence.size();
    }
    end_word();
    // What follows the last mark is a sentence too, and never a question.
    end_sentence(false);
    out_.resize(at_);
  }

 private:
  // Each byte from read on writes at most two: a space and a character, or " \n".
  void make_room(std::size_t read) {
    const std::size_t needed = at_ + 2 * (text_.size() - read) + 2;
    if (out_.size() < needed) out_.resize(needed);
  }

  // The common case, in locals: a store through a char pointer may alias any member, which
  // would make the compiler load them all again after every byte written. Stops at the end,
  // at a non-ASCII byte, or before the byte that ends a word needing lower-casing.
  void ascii_run() {
    const char* const source = text_.data();
    const std::size_t size = text_.size();
    char* const d = out_.data();
    const bool by_sentence = scope_ != forms::Scope::words;
    const bool questions = scope_ == forms::Scope::questions;
    std::size_t i = i_;
    std::size_t at = at_;
    std::size_t sentence = sentence_;
    std::size_t word = word_;
    bool in_word = in_word_;
    for (; i < size; ++i) {
      const auto byte = static_cast<unsigned char>(source[i]);
      if (byte >= 0x80) break;
      const char role = ASCII_ROLE[byte];
      if (role > MARK) {
        if (!in_word) {
          d[at++] = ' ';
          word = at;
          in_word = true;
        }
        d[at++] = role;
        continue;
      }
      if (role != SPACE && !(role == MARK && by_sentence)) continue;
      if (in_word && needs_lowering_) break;
      in_word = false;
      if (role == MARK) {
        if ((byte == '?') == questions && at != sentence) {
          d[at++] = ' ';
          d[at++] = '\n';
        } else {
          at = sentence;
        }
        sentence = at;
      }
    }
    i_ = i;
    at_ = at;
    sentence_ = sentence;
    word_ = word;
    in_word_ = in_word;
  }

  void ascii(char c) {
    const char role = ASCII_ROLE[static_cast<unsigned char>(c)];
    if (role > MARK) {
      keep(role);
    } else if (role == SPACE) {
      end_word();
    } else if (role == MARK && scope_ != forms::Scope::words) {
      end_word();
      end_sentence(c == '?');
    }
  }

  void start_word() {
    if (in_word_) return;
    out_[at_++] = ' ';
    word_ = at_;
    in_word_ = true;
  }

  void keep(char lowered) {
    start_word();
    out_[at_++] = lowered;
  }

  // ASCII letters were lowered as they came; lower-casing again leaves them as they are and
  // keeps the context rules (final sigma) that need the whole word.
  void end_word() {
    if (in_word_ && needs_lowering_) {
      const std::string lowered = text::lower(std::string_view(out_).substr(word_, at_ - word_));
      // Lower-casing may lengthen the word (a capital I with a dot above takes a third byte).
      at_ = word_ + lowered.size();
      make_room(i_);
      std::ranges::copy(lowered, out_.begin() + static_cast<std::ptrdiff_t>(word_));
    }
    in_word_ = false;
    needs_lowering_ = false;
  }

  void end_sentence(bool question) {
    if (scope_ == forms::Scope::words) return;
    if (question == (scope_ == forms::Scope::questions) && at_ != sentence_) {
      out_[at_++] = ' ';
      out_[at_++] = '\n';
    } else {
      at_ = sentence_;
    }
    sentence_ = at_;
  }

  std::string& out_;
  const std::string_view text_;
  const forms::Scope scope_;
  std::size_t i_ = 0;
  std::size_t at_;
  std::size_t sentence_;
  std::size_t word_ = 0;
  bool in_word_ = false;
  bool needs_lowering_ = false;
};

}  // namespace

void forms::append(std::string& out, std::string_view text, Scope scope) {
  Appender(out, text, scope).run();
}

std::vector<std::string> words(std::string_view text) {
  std::string all;
  forms::append(all, text, forms::Scope::words);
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
  forms::append(all, text, forms::Scope::words);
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
