// The arguments a command declares, read from the page's JSON object into the handler's own
// struct before any work, so a handler never looks an argument up by its key.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "names/names.hpp"

namespace preview::call {

// One argument: its key and the member of the handler's struct it fills. The member's type says
// what the page must send: std::string text, std::optional<std::string> text or null, bool
// true or false.
template <class S, class M>
struct Arg {
  std::string_view key;
  M S::*member;
};

// An argument that is one of a closed list's texts, kept as the list's value.
template <class S, class E, std::size_t N>
struct Choice {
  std::string_view key;
  E S::*member;
  const names::Names<E, N>& names;
};

namespace detail {

std::string needs_object(std::string_view command);
std::string missing(std::string_view command, std::string_view key);
std::string must_be(std::string_view command, std::string_view key, std::string_view expected);
std::string one_of(std::span<const std::string_view> texts);

// What the page must send for a member of this type, and how it is read.
template <class M>
struct Reads;
template <>
struct Reads<std::string> {
  static constexpr std::string_view expected = "text";
  static bool read(const nlohmann::json& value, std::string& out);
};
template <>
struct Reads<std::optional<std::string>> {
  static constexpr std::string_view expected = "text or null";
  static bool read(const nlohmann::json& value, std::optional<std::string>& out);
};
template <>
struct Reads<bool> {
  static constexpr std::string_view expected = "true or false";
  static bool read(const nlohmann::json& value, bool& out);
};

template <class S, class M>
std::optional<std::string> read_one(std::string_view command, const Arg<S, M>& arg,
                                    const nlohmann::json& value, S& out) {
  if (Reads<M>::read(value, out.*arg.member)) return std::nullopt;
  return must_be(command, arg.key, Reads<M>::expected);
}

template <class S, class E, std::size_t N>
std::optional<std::string> read_one(std::string_view command, const Choice<S, E, N>& choice,
                                    const nlohmann::json& value, S& out) {
  if (value.is_string()) {
    if (const auto found = choice.names.from(value.get_ref<const std::string&>())) {
      out.*choice.member = *found;
      return std::nullopt;
    }
  }
  return must_be(command, choice.key, one_of(choice.names.texts()));
}

}  // namespace detail

// Reads the declared arguments of a command in their order; fails with the bridge's plain-text
// rejection, which names the argument and the command. Undeclared keys are ignored.
template <class S, class... Fields>
std::expected<S, std::string> read_args(std::string_view command,
                                        const std::tuple<Fields...>& fields,
                                        const nlohmann::json& given) {
  if (!given.is_object()) return std::unexpected(detail::needs_object(command));
  S out{};
  std::optional<std::string> failed;
  const auto read = [&](const auto& field) {
    auto found = given.find(std::string(field.key));
    failed = found == given.end() ? detail::missing(command, field.key)
                                  : detail::read_one(command, field, *found, out);
    return !failed;
  };
  std::apply([&](const auto&... each) { (read(each) && ...); }, fields);
  if (failed) return std::unexpected(std::move(*failed));
  return out;
}

}  // namespace preview::call
