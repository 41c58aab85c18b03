// What the person's answers say: nothing else, agreement, a part of the summary.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service::scripted {

// Whether a sentence, said after being asked for more, means there is nothing more.
bool means_no_more(std::string_view sentence);
// Whether the answer agrees with the read-back and asks for no change.
bool agrees(std::string_view answer);
// The topic the answer names first, if any.
std::optional<std::string> named_topic(std::string_view answer);
// The new text a change request gives for the topic it names ("Please change who it's for:
// teachers", "Make the feel playful instead"), or none when it only names the part.
std::optional<std::string> new_text(std::string_view answer, std::string_view topic);

}  // namespace service::scripted
