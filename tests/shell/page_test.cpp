// The real page as the app embeds it: every built file served as built, and the page running
// under the policy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "embedded/page_assets.hpp"
#include "glib_raii/owned.hpp"
#include "harness.hpp"
#include "preview/shell/bridge.hpp"
#include "preview/shell/site.hpp"
#include "preview/shell/web_view.hpp"
#include "preview/shell/window.hpp"

namespace {

using namespace shell_test;
using nlohmann::json;

const std::filesystem::path DIST = PAGE_DIST;

// Made at the first call and kept for the whole run, so the tests share one set of assets; without
// it no test here could go on, hence the abort.
const preview::shell::Context& page_context() {
  static const preview::shell::Context context = [] {
    auto made = preview::shell::Context::make(preview::shell::embedded::page_assets());
    if (!made) std::abort();
    return *made;
  }();
  return context;
}

// An extension missing from the table gives an empty type, which the test then compares with the
// one served.
std::string type_for(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".woff2", "font/woff2"},
  };
  auto found = types.find(file.extension().string());
  return found == types.end() ? "" : found->second;
}

TEST(Page, EveryBuiltFileIsServedAsBuilt) {
  std::set<std::string> on_disk;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(DIST)) {
    if (entry.is_regular_file()) {
      // Gives disk paths the form of the embedded ones: assets/a.js under DIST becomes
      // /assets/a.js.
      on_disk.insert(
          std::string("/").append(std::filesystem::relative(entry.path(), DIST).generic_string()));
    }
  }
  std::set<std::string> embedded;
  for (const auto& asset : page_context().assets()) embedded.emplace(asset.path);
  // Comparing whole sets catches both a built file that was not embedded and an embedded one no
  // longer in the build.
  EXPECT_EQ(embedded, on_disk);

  std::map<std::string, int> kinds;
  for (const std::string& path : on_disk) {
    SCOPED_TRACE(path);
    // The leading slash has to go: joining an absolute path with `/` would discard DIST and look
    // from the root of the file system.
    std::ifstream in(DIST / path.substr(1), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto answer = preview::shell::answer(page_context(), "orrin://app" + path);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.content_type, type_for(path));
    EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), bytes);
    ++kinds[std::filesystem::path(path).extension().string()];
  }
  // The document, one script, one style sheet and the sixteen font subsets.
  EXPECT_EQ(kinds,
            (std::map<std::string, int>{{".html", 1}, {".js", 1}, {".css", 1}, {".woff2", 16}}));
  // A path in no asset must be refused, not answered with the document.
  EXPECT_EQ(preview::shell::answer(page_context(), "orrin://app/assets/none.js").status, 404);
}

// Violations recorded from the very start of the document, before the page's own script.
const char* WATCH_POLICY = R"(
  window.__violations = [];
  document.addEventListener("securitypolicyviolation",
                            e => window.__violations.push(e.violatedDirective + " " + e.blockedURI));
)";

TEST(Page, RunsUnderThePolicyAndLoadsEachFont) {
  WebKitWebView* view = preview::shell::make_web_view(page_context());
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  const glib_raii::Owned<WebKitUserScript, webkit_user_script_unref> watch(
      webkit_user_script_new(WATCH_POLICY, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  // Added before the load, because a script injected at document start only reaches documents that
  // begin after it is there. The manager keeps its own reference, so `watch` may let go of its
  // one.
  webkit_user_content_manager_add_script(manager, watch.get());
  std::vector<std::string> called;
  preview::shell::attach_bridge(
      view,
      [&called](const std::string& name, const json&, std::shared_ptr<preview::Window>,
                preview::Settle settle) {
        called.push_back(name);
        // Settling at once with a rejection gives the page an answer to each call, with no native
        // side behind it.
        settle(preview::Rejected{"not in this test"});
      },
      preview::shell::ShellWindow::make(view));
  Shown shown(view, 1180, 760);
  ASSERT_TRUE(shown.load(std::string(preview::shell::PAGE_URI)));

  // The page drew itself: its script and style sheet were served and allowed.
  EXPECT_TRUE(spin_until([&] {
    // The end of the load does not promise that the script has drawn yet, so the root element is
    // asked repeatedly until it has children.
    return shown.js("return document.getElementById('root').childElementCount > 0") == "true";
  }));
  EXPECT_EQ(shown.js("return [...document.styleSheets].some(s => s.cssRules.length > 0)"), "true");

  // Each font is loaded by hand, since a page fetches only the subsets its text needs and the
  // others would go untested. A load that fails returns its error as the string, which then shows
  // in the failure's message.
  for (const auto& asset : page_context().assets()) {
    if (!asset.path.ends_with(".woff2")) continue;
    SCOPED_TRACE(std::string(asset.path));
    EXPECT_EQ(
        shown.js(
            "const face = new FontFace('probe', 'url(" + std::string(asset.path) +
            ")'); try { await face.load(); return face.status } catch (e) { return String(e) }"),
        "\"loaded\"");
  }
  // Asked last, so that violations caused by the font loads above count as well as those from the
  // page's start.
  EXPECT_EQ(shown.js("return window.__violations"), "[]");
}

// Painting in software, the page's shadows take their software form; with a GPU the page's own
// stay. The greeting's bubble shows which one the page's rules end up with.
TEST(Page, InSoftwareTheShadowsTakeTheirSoftwareForm) {
  // The loop inside the page waits for the greeting to be drawn; if it never is, `js` gives up
  // after its own limit. The first value is the custom property's text as written in the style
  // sheet, the second the shadow as the engine computed it.
  const std::string shadows = R"(
    while (!document.querySelector(".bubble-orrin .bubble-text"))
      await new Promise((r) => setTimeout(r, 10));
    return [getComputedStyle(document.documentElement).getPropertyValue("--shadow").trim(),
            getComputedStyle(document.querySelector(".bubble-orrin .bubble-text")).boxShadow];)";
  // The choice is passed when a view is made, so each round has a fresh view, bridge and window.
  for (bool gpu : {false, true}) {
    SCOPED_TRACE(gpu ? "with a GPU" : "in software");
    WebKitWebView* view = preview::shell::make_web_view(page_context(), gpu);
    preview::shell::attach_bridge(
        view,
        [](const std::string&, const json&, std::shared_ptr<preview::Window>,
           preview::Settle settle) { settle(preview::Rejected{"not in this test"}); },
        preview::shell::ShellWindow::make(view));
    Shown shown(view, 1180, 760);
    ASSERT_TRUE(shown.load(std::string(preview::shell::PAGE_URI)));
    // Parsing without exceptions turns text such as "error: timed out" into a discarded value,
    // which is no array and so fails the next line with a message.
    const auto found = json::parse(shown.js(shadows), nullptr, false);
    ASSERT_TRUE(found.is_array() && found.size() == 2) << found;
    // The contact layer: 2 pixels of blur as designed, 4 in software.
    const std::string blur = gpu ? "2px" : "4px";
    // Both lines check the same colours in two notations: 1e2a47 is 30, 42, 71, and the alpha
    // bytes 0d and 0f are 13/255 and 15/255, which the computed style rounds to 0.05 and 0.06.
    EXPECT_EQ(found[0], "0 1px " + blur + " #1e2a470d, 0 6px 18px #1e2a470f");
    EXPECT_EQ(found[1], "rgba(30, 42, 71, 0.05) 0px 1px " + blur +
                            " 0px, rgba(30, 42, 71, 0.06) 0px 6px 18px 0px");
    // Ties the shadows to the view's real setting: acceleration is NEVER exactly when `gpu` is
    // false.
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(
                  webkit_web_view_get_settings(view)) == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
              !gpu);
  }
}

}  // namespace
