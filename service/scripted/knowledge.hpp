// What the scripted interviewer knows about building apps: where they run, how a feel becomes
// design choices, the inputs an app takes in, and examples that help an unsure person answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace service::scripted {

struct Platform {
  std::string_view name;  // "ios", "android", "phones", "web", "mac", "windows", "linux", "desktop"
  std::string_view what;  // what the first version is: "an iPhone app"
  std::string_view build;  // the step that sets the project up
  std::string_view ship;   // the step that puts it in people's hands
};

// The platforms a "where it runs" row names, at most two; both phone systems make the
// cross-platform entry, as do both desktop systems. None when it names no platform.
std::vector<const Platform*> platforms_in(std::string_view row);
// The platform a plan falls back on while where it runs is still open.
const Platform& undecided_platform();
// Whether the text asks for an app that works without a network or an account.
bool works_offline(std::string_view text);
inline constexpr std::string_view OFFLINE_ADVICE =
    "keep everything on the device (SQLite, or IndexedDB in a browser) with no account and no "
    "server, and test it with the network switched off";

// Concrete design choices for the feel words of a row, at most three, in table order; the
// default choices when it names none.
std::vector<std::string_view> design_choices(std::string_view row);
// The feel words of the table that the row uses, in the row's order (at most three).
std::vector<std::string> feel_words(std::string_view row);

// The kinds of input the texts name ("CSV files", "photos", "bookings"), at most three.
std::vector<std::string_view> inputs_in(std::string_view text);

// Two or three examples of an answer for a topic, as a sentence; `app` names the app when known
// ("the recipe box"), else it is empty.
std::string help_for(std::string_view topic, std::string_view app);

}  // namespace service::scripted
