// Whether an answer says nothing a summary row could hold: "idk", "?", a keyboard mash.
#pragma once

#include <string_view>

namespace service::scripted {

// True for an answer with no word of substance: only symbols or emoji, one character, a
// couple of Latin letters, a keyboard mash, or a way of saying "I don't know" (in a few
// languages). A short real answer ("Android", "Me", "Calm") is not vague.
bool says_nothing(std::string_view answer);

}  // namespace service::scripted
