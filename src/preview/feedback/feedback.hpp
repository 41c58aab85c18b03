// Feedback notes: what a note is about, and its body for the service.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "names/names.hpp"
#include "preview/problem/problem.hpp"

namespace preview::feedback {

enum class Kind { looks, confused, broke };
inline constexpr auto KINDS =
    names::of<Kind>({{Kind::looks, "looks"}, {Kind::confused, "confused"}, {Kind::broke, "broke"}});

inline constexpr std::size_t NOTE_LIMIT = 4'000;
inline constexpr std::string_view SOURCE = "preview";

// The body for /v1/feedback, or the problem with the note: too long, or no words and no picture.
[[nodiscard]] Result<nlohmann::json> body(std::string_view mac_id, std::string_view source,
                                          std::string_view version, Kind kind,
                                          std::string_view text,
                                          const std::optional<std::vector<std::uint8_t>>& picture);

}  // namespace preview::feedback
