/*
 * Answers questions about a person's text from fixed tables. platforms_in, design_choices and
 * inputs_in split the text with voice::words, test each table entry against those words with uses,
 * and return what the matching entries hold. Their results come in table order, not text order, so
 * where a cap cuts the list, an entry's position decides whether it survives. feel_words keeps the
 * text's order, works_offline looks for whole phrases, and help_for looks up a topic. Returned
 * views and pointers refer to constant tables, so they outlive the text passed in.
 */
#include "service/scripted/knowledge.hpp"

#include <algorithm>
#include <array>

#include "text/fill.hpp"
#include "voice/voice.hpp"

namespace service::scripted {

namespace {

// Words are compared whole and exactly, so singular and plural are listed apart. Unused slots in
// the array are empty views, which uses skips.
struct PlatformWords {
  Platform platform;
  std::array<std::string_view, 8> words;
};

// Order matters: platforms_in returns at most two entries, the earliest here. The names are also
// keys that platforms_in tests for when it merges overlapping entries, so renaming "ios" or
// "desktop" only here would quietly switch off its rule.
constexpr std::array<PlatformWords, 8> PLATFORMS = {{
    {{"ios", "an iPhone app",
      "Start an iOS project in Xcode with SwiftUI and run it on a real iPhone from the first day.",
      "Send test builds to a few people through TestFlight, then submit it to the App Store, "
      "allowing a few days for review."},
     {"iphone", "iphones", "ios", "ipad", "ipads", "apple"}},
    {{"android", "an Android app",
      "Start an Android project in Android Studio with Kotlin and Jetpack Compose, and run it on "
      "a real phone from the first day.",
      "Share test builds through Google Play's internal testing track, then publish it on Google "
      "Play."},
     {"android"}},
    {{"phones", "a phone app for iPhone and Android from one code base",
      "Pick one cross-platform toolkit, Flutter or React Native, so one code base runs on iPhone "
      "and Android, and try it on one phone of each kind from the first day.",
      "Publish through TestFlight and the App Store for iPhone, and through Google Play's testing "
      "track and store for Android."},
     {"phone", "phones", "mobile", "smartphone", "smartphones", "tablet", "tablets"}},
    {{"web", "a web app that runs in any browser",
      "Start a browser app (TypeScript with a small framework such as Preact or Svelte) that "
      "works at phone and laptop widths.",
      "Host it on a static host such as Netlify, Cloudflare Pages or GitHub Pages, at an address "
      "people can bookmark."},
     {"web", "browser", "browsers", "website", "webapp", "online", "chrome", "safari"}},
    {{"mac", "a Mac app",
      "Start a Mac app in Xcode with SwiftUI, and keep it to one window at first.",
      "Sign and notarize the Mac build so it opens without warnings, and offer it as a download."},
     {"mac", "macos", "macbook", "macbooks", "imac"}},
    {{"windows", "a Windows app",
      "Start a Windows app with WinUI, or with Tauri if a Mac version may follow.",
      "Package the Windows build as a signed installer or an MSIX package."},
     {"windows", "pc", "pcs"}},
    {{"linux", "a Linux app",
      "Start a Linux app with GTK or Qt, or with Tauri if other systems may follow.",
      "Package the Linux build as a Flatpak, and as a .deb for Debian and Ubuntu."},
     {"linux", "ubuntu", "debian", "fedora"}},
    {{"desktop", "a desktop app for Windows and Mac",
      "Pick one desktop toolkit, such as Tauri or Electron, so one code base covers Windows and "
      "Mac.",
      "Package it for each system: a signed installer for Windows and a notarized download for "
      "Mac."},
     {"desktop", "computer", "computers", "laptop", "laptops"}},
}};

constexpr Platform UNDECIDED = {
    "", "a web app to start with",
    "Start with a browser app while where it runs is still open: it works on phones and computers "
    "alike and can become a store app later.",
    "Host the first build on a static host such as Netlify or GitHub Pages and share the link with "
    "a few people."};

// uses compares single words and can't find phrases such as "no internet", so works_offline
// searches the joined text for these instead.
constexpr std::array<std::string_view, 7> OFFLINE_WORDS = {
    "offline",   "no internet", "without internet", "without a connection",
    "no signal", "no account",  "airplane mode"};

struct Feel {
  std::array<std::string_view, 10> words;
  std::string_view choice;
  bool describes = true;  // its words say how it feels ("calm"), not what it is like ("paper")
};

// Order is priority in design_choices. A row with calm, simple, fast and big yields large text,
// soft colors and one main action per screen; the fast entry is cut by MOST_CHOICES because the
// entry for "big" stands first. Entries marked false still give a choice, but feel_words passes
// over them.
constexpr std::array<Feel, 8> FEELS = {{
    {{"accessible", "large", "big", "elderly", "older", "hands", "gloves", "readable", "legible",
      "gloved"},
     "large text of 18 points or more, touch targets at least 44 points square, and high contrast",
     false},
    {{"calm", "quiet", "peaceful", "relaxed", "relaxing", "gentle", "soothing", "serene", "zen",
      "soft"},
     "soft, muted colors with generous spacing, and motion limited to short fades"},
    {{"simple", "minimal", "clean", "clear", "uncluttered", "plain", "easy", "straightforward",
      "focused"},
     "one main action per screen, and no more than three screens in the first version"},
    {{"fast", "quick", "speedy", "snappy", "instant", "efficient", "rapid"},
     "the main action one tap or keystroke from opening, with results shown in under a second"},
    {{"playful", "fun", "bright", "cheerful", "joyful", "colorful", "colourful", "lively", "silly",
      "happy"},
     "a bright accent color, rounded shapes, and small animations that stop when the system asks "
     "for reduced motion"},
    {{"warm", "friendly", "cozy", "cosy", "welcoming", "homey", "personal", "kind", "human"},
     "warm colors, rounded corners, and wording that talks like a person"},
    {{"professional", "serious", "businesslike", "trustworthy", "reliable", "solid", "sleek",
      "polished"},
     "a restrained palette, aligned columns, and consistent text sizes of 14 to 16 points"},
    {{"paper", "notebook", "analog", "handwritten", "journal", "diary"},
     "a paper-like background, a readable serif for entries, and no badges or pop-ups",
     false},
}};
constexpr std::array<std::string_view, 2> DEFAULT_CHOICES = {
    "readable 16-point text and one accent color",
    "one main screen that everything else hangs off"};
// Caps table entries in design_choices, but single words in feel_words.
constexpr std::size_t MOST_CHOICES = 3;

struct Input {
  std::array<std::string_view, 6> words;
  std::string_view noun;
};

constexpr std::array<Input, 16> INPUTS = {{
    {{"csv", "spreadsheet", "spreadsheets", "excel"}, "CSV files"},
    {{"photo", "photos", "picture", "pictures", "camera", "image"}, "photos"},
    {{"booking", "bookings", "appointment", "appointments", "reservation", "reservations"},
     "bookings"},
    {{"receipt", "receipts"}, "receipts"},
    {{"pdf", "pdfs"}, "PDF files"},
    {{"statement", "statements", "transactions", "bank", "expenses", "expense"},
     "bank transactions"},
    {{"invoice", "invoices"}, "invoices"},
    {{"voice", "audio", "recording", "recordings", "podcast", "podcasts"}, "audio recordings"},
    {{"location", "locations", "map", "maps", "gps"}, "locations"},
    {{"recipe", "recipes"}, "recipes"},
    {{"email", "emails"}, "emails"},
    {{"calendar", "event", "events", "schedule", "schedules"}, "calendar events"},
    {{"log", "logs", "entry", "entries", "race", "races"}, "log entries"},
    {{"habit", "habits", "streak", "streaks"}, "daily check-ins"},
    {{"reminder", "reminders", "watering"}, "reminder times"},
    {{"seed", "seeds", "swap", "swaps", "listing", "listings"}, "listings"},
}};
constexpr std::size_t MOST_INPUTS = 3;

// for_app needs a {} where the app's name goes. Left empty, as for "idea", it makes help_for use
// general even when the app is known.
struct Help {
  std::string_view topic;
  std::string_view general;
  std::string_view for_app;  // {} is the app
};

constexpr std::array<Help, 6> HELP = {{
    {"idea",
     "It could be something small: a habit tracker, a shared shopping list, or a booking page "
     "for a local business.",
     ""},
    {"audience",
     "It could be just you, your family or a club, or the customers of a small business.",
     "For {}, it could be just you, your family or a club, or the customers of a small business."},
    {"why",
     "People often want to save time on a chore, fix something that annoys them every week, or "
     "try an idea before paying for one.",
     "With {}, it could be saving time on a chore, fixing something that annoys you every week, "
     "or trying an idea before paying for one."},
    {"feel", "It could feel calm and simple, playful and bright, or fast and businesslike.",
     "For {}, it could feel calm and simple, playful and bright, or fast and businesslike."},
    {"platform",
     "It could run on an iPhone or Android phone, as a web page in any browser, or on a Mac or "
     "Windows computer.",
     "For {}, it could run on an iPhone or Android phone, as a web page in any browser, or on a "
     "Mac or Windows computer."},
    {"done",
     "Done might mean you use it every day for a week, a friend does the main task without help, "
     "or it copes with a month of real data.",
     "For {}, done might mean you use it every day for a week, a friend does the main task "
     "without help, or it copes with a month of real data."},
}};

// A template because the tables hold arrays of 6, 8 and 10 words. The empty check keeps unused
// slots from ever counting as a match.
template <class List>
bool uses(const std::vector<std::string>& words, const List& list) {
  return std::ranges::any_of(list, [&](std::string_view w) {
    return !w.empty() && std::ranges::find(words, w) != words.end();
  });
}

}  // namespace

// Collects all matching names, merges or drops those that overlap, and only then applies the cap
// of two. For "iphone, mac and windows" the names go from ios, mac, windows to ios, desktop;
// capped first, they would have ended as ios and mac.
std::vector<const Platform*> platforms_in(std::string_view row) {
  const auto words = voice::words(row);
  std::vector<std::string_view> named;
  for (const auto& entry : PLATFORMS)
    if (uses(words, entry.words)) named.push_back(entry.platform.name);
  const auto has = [&](std::string_view n) { return std::ranges::find(named, n) != named.end(); };
  const auto drop = [&](std::string_view n) { std::erase(named, n); };
  // The pair gives way to "phones", which is added only if a word such as "mobile" has not already
  // brought it in.
  if (has("ios") && has("android")) {
    drop("ios");
    drop("android");
    if (!has("phones")) named.insert(named.begin(), "phones");
  } else if (has("ios") || has("android")) {
    // A general word beside a named system adds nothing: "android phone" matches both entries, and
    // only android stays.
    drop("phones");
  }
  // Linux takes no part in this merge: "mac, windows and linux" leaves linux and desktop, while
  // "linux laptop" leaves linux alone.
  if (has("mac") && has("windows")) {
    drop("mac");
    drop("windows");
    if (!has("desktop")) named.push_back("desktop");
  } else if (has("mac") || has("windows") || has("linux")) {
    drop("desktop");
  }
  std::vector<const Platform*> out;
  // Walks the table rather than named, so it makes no difference where "phones" or "desktop" was
  // inserted above.
  for (const auto& entry : PLATFORMS) {
    if (has(entry.platform.name) && out.size() < 2) out.push_back(&entry.platform);
  }
  return out;
}

const Platform& undecided_platform() {
  return UNDECIDED;
}

// The words with a space at each end, so a phrase is found only as whole words. Appended
// piece by piece: GCC 12 warns falsely (restrict) on " " + text + " ".
std::string spaced(std::string_view words) {
  // The parentheses matter: with braces this would be a list of two characters, code 1 and a
  // space, instead of one space.
  std::string out(1, ' ');
  out.append(words);
  out.push_back(' ');
  return out;
}

bool works_offline(std::string_view text) {
  const auto padded = spaced(voice::joined(text));
  return std::ranges::any_of(OFFLINE_WORDS, [&](std::string_view phrase) {
    // Both sides are padded, so "no account" is not found in "no accountant", yet a phrase at the
    // very start or end of the text still matches.
    return padded.find(spaced(phrase)) != std::string::npos;
  });
}

std::vector<std::string_view> design_choices(std::string_view row) {
  const auto words = voice::words(row);
  std::vector<std::string_view> out;
  for (const auto& feel : FEELS) {
    if (out.size() < MOST_CHOICES && uses(words, feel.words)) out.push_back(feel.choice);
  }
  // The defaults stand in only when nothing matched; a single match is not topped up. The result
  // is therefore never empty.
  if (out.empty()) out.assign(DEFAULT_CHOICES.begin(), DEFAULT_CHOICES.end());
  return out;
}

std::vector<std::string> feel_words(std::string_view row) {
  std::vector<std::string> out;
  for (const auto& word : voice::words(row)) {
    const bool listed = std::ranges::any_of(FEELS, [&](const Feel& f) {
      return f.describes && std::ranges::find(f.words, word) != f.words.end();
    });
    // Counts distinct words, not feels: "calm, quiet, calm, zen" gives calm, quiet and zen, while
    // design_choices makes a single choice of them.
    if (listed && out.size() < MOST_CHOICES && std::ranges::find(out, word) == out.end())
      out.push_back(word);
  }
  return out;
}

std::vector<std::string_view> inputs_in(std::string_view text) {
  const auto words = voice::words(text);
  std::vector<std::string_view> out;
  for (const auto& input : INPUTS) {
    // Text with reminders, recipe, photos and csv gives CSV files, photos and recipes; reminder
    // times stands later in the table and is cut.
    if (out.size() < MOST_INPUTS && uses(words, input.words)) out.push_back(input.noun);
  }
  return out;
}

std::string help_for(std::string_view topic, std::string_view app) {
  for (const auto& help : HELP) {
    if (help.topic != topic) continue;
    // With "the recipe box" as app, the topic "feel" begins "For the recipe box, it could feel
    // calm and simple".
    if (app.empty() || help.for_app.empty()) return std::string(help.general);
    return text::fill(help.for_app, {app});
  }
  // An unknown topic gives an empty string, not an error.
  return {};
}

}  // namespace service::scripted
