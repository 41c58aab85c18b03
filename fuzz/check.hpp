// The properties every fuzz target asserts, and the one way a target reports a broken one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "preview/problem/problem.hpp"
#include "secret/secret.hpp"

namespace fuzz {

// Aborts with the property's name, so libFuzzer keeps the input that broke it.
inline void require(bool holds, std::string_view property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(property.size()),
               property.data());
  std::abort();
}

// A problem is bound for the page: nothing secret-looking in it, and its delivery form reads
// back as exactly its kind, message and details.
inline void check_problem(const preview::Problem& problem) {
  require(!secret::looks_secret(problem.message()), "a problem's message hides secrets");
  require(!secret::looks_secret(problem.details()), "a problem's details hide secrets");
  const auto back = nlohmann::ordered_json::parse(problem.to_text(), nullptr, false);
  require(back == problem.to_json(), "a problem's text reads back as the problem");
}

// A saved document: printing it in a terminal runs nothing, so it holds no C0 or C1 control
// character but the line break and the tab.
inline void check_document(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c0 = (c < 0x20 && c != '\n' && c != '\t');
    const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    require(!c0 && !c1, "a document holds no control character but line break and tab");
  }
}

}  // namespace fuzz
