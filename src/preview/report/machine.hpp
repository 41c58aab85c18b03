// Facts about the computer sent with error reports, and how they are made from raw texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace preview::report {

struct Machine {
  std::string macos_version;  // digits and dots, or "0"
  std::string chip;           // the processor's brand, or "unknown"
  std::string machine;        // "{model}, {n} GB", "{n} GB", the model alone, or "unknown"

  // From the four raw texts: system version, processor brand, model, memory size in bytes.
  static Machine from_parts(std::string_view version, std::string_view brand,
                            std::string_view model, std::string_view memory);

  bool operator==(const Machine&) const = default;
};

// The trimmed text keeping only ASCII letters, digits and " ,._()-", at most `limit` of them,
// trimmed again.
std::string plain(std::string_view text, std::size_t limit);

}  // namespace preview::report
