// What the person's answers say: nothing else, agreement, a part of the summary, a title.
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
// A short name for the app from the person's description of it.
std::string title_from(std::string_view idea);

}  // namespace service::scripted
