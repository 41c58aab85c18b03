// A closed list: every value of an enum beside its one text, so the enum's texts, their reading
// and the lists written for others all come from the same lines.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace names {

template <class E, std::size_t N>
class Names {
 public:
  using Entry = std::pair<E, std::string_view>;

  // The entries in the enum's order, each value once: a list that breaks this does not compile.
  consteval explicit Names(const Entry (&entries)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
      if (static_cast<std::size_t>(entries[i].first) != i) throw "out of the enum's order";
      for (std::size_t j = 0; j < i; ++j)
        if (entries[j].second == entries[i].second) throw "a text twice";
      values_[i] = entries[i].first;
      texts_[i] = entries[i].second;
    }
  }

  constexpr std::string_view name(E value) const { return texts_[static_cast<std::size_t>(value)]; }

  constexpr std::optional<E> from(std::string_view text) const {
    for (std::size_t i = 0; i < N; ++i)
      if (texts_[i] == text) return values_[i];
    return std::nullopt;
  }

  constexpr const std::array<E, N>& values() const { return values_; }
  constexpr const std::array<std::string_view, N>& texts() const { return texts_; }

 private:
  std::array<E, N> values_{};
  std::array<std::string_view, N> texts_{};
};

// names::of<Kind>({{Kind::a, "a"}, {Kind::b, "b"}})
template <class E, std::size_t N>
consteval Names<E, N> of(const std::pair<E, std::string_view> (&entries)[N]) {
  return Names<E, N>(entries);
}

}  // namespace names
