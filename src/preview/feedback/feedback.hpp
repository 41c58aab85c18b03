// Feedback notes: what a note is about, and its body for the service.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "preview/problem/problem.hpp"

namespace preview::feedback {

enum class Kind { looks, confused, broke };
// The JSON names, in the order of Kind.
inline constexpr std::array<std::string_view, 3> KIND_NAMES = {"looks", "confused", "broke"};

std::string_view kind_name(Kind kind);
std::optional<Kind> kind_from(std::string_view name);

inline constexpr std::size_t NOTE_LIMIT = 4'000;
inline constexpr std::string_view SOURCE = "preview";

// The body for /v1/feedback, or the problem with the note: too long, or no words and no picture.
[[nodiscard]] Result<nlohmann::json> body(std::string_view mac_id, std::string_view source,
                                          std::string_view version, Kind kind,
                                          std::string_view text,
                                          const std::optional<std::vector<std::uint8_t>>& picture);

}  // namespace preview::feedback
