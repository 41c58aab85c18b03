// The page served from memory under the app's scheme, its policy, and the way off the page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "child.hpp"
#include "glib_raii/owned.hpp"
#include "harness.hpp"
#include "preview/shell/site.hpp"
#include "preview/shell/web_view.hpp"
#include "processes.hpp"
#include "support/stand_in.hpp"

// Last: Xlib's macros would break the headers above.
#include <gdk/gdkx.h>

namespace {

using namespace shell_test;
using preview::shell::CONTENT_SECURITY_POLICY;
using preview::shell::PAGE_URI;

// One response as WebKit reported it. A status of 0 means that none was recorded.
struct Seen {
  std::string mime;
  unsigned status = 0;
};

// WebKit does not hand a scheme's response headers back to the UI side; the page's own
// violation report names the policy that the document was given.
const std::string ENFORCED_POLICY = R"(
  const violated = new Promise(resolve =>
    document.addEventListener("securitypolicyviolation", e => resolve(e.originalPolicy), {once: true}));
  fetch("/preview.html").catch(() => {});
  return await violated;)";

// Every response WebKit receives for the view, by address.
struct Responses {
  // A later response for the same address replaces the earlier one.
  std::map<std::string, Seen> by_uri;

  // Connect before the page is loaded: resources that started earlier are not seen. The handlers
  // keep this object's address, so it must stay where it is.
  explicit Responses(WebKitWebView* view) {
    g_signal_connect(view, "resource-load-started", G_CALLBACK(on_started), this);
  }

  static void on_response(WebKitWebResource* resource, GParamSpec*, gpointer data) {
    WebKitURIResponse* response = webkit_web_resource_get_response(resource);
    // The property can be notified while it holds no response, and then there is nothing to read.
    if (!response) return;
    Seen seen;
    seen.mime = webkit_uri_response_get_mime_type(response);
    seen.status = webkit_uri_response_get_status_code(response);
    static_cast<Responses*>(data)->by_uri[webkit_web_resource_get_uri(resource)] = seen;
  }
  static void on_started(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                         gpointer data) {
    // A resource has no response yet when it starts, so each one is followed until its response
    // property changes. The same Responses pointer is passed along.
    g_signal_connect(resource, "notify::response", G_CALLBACK(on_response), data);
  }
};

TEST(Served, PageAndItsFilesComeWithTheirTypesAndThePolicy) {
  Shown shown(preview::shell::make_web_view(test_context()));
  Responses responses(shown.view);
  ASSERT_TRUE(shown.load(std::string(PAGE_URI)));
  // Results of js come back as JSON text, so a boolean reads true without quotes, while a string
  // keeps its quotes, as in the character set check below.
  ASSERT_EQ(shown.js("return window.moduleRan === true"), "true");

  const std::map<std::string, std::string> expected = {
      {"orrin://app/preview.html", "text/html"},
      {"orrin://app/assets/test-1a2b.js", "text/javascript"},
      {"orrin://app/assets/test-1a2b.css", "text/css"},
  };
  for (const auto& [uri, mime] : expected) {
    SCOPED_TRACE(uri);
    // Checked first because the subscript below would quietly add an empty entry for an address
    // that was never loaded.
    ASSERT_TRUE(responses.by_uri.contains(uri));
    const Seen& seen = responses.by_uri[uri];
    EXPECT_EQ(seen.status, 200u);
    EXPECT_EQ(seen.mime, mime);
  }
  EXPECT_EQ(shown.js("return document.characterSet"), "\"UTF-8\"");
  // dump() quotes and escapes the policy the same way js returns its string, so the two compare as
  // whole texts.
  EXPECT_EQ(shown.js(ENFORCED_POLICY), nlohmann::json(CONTENT_SECURITY_POLICY).dump());
}

TEST(Served, UnknownPathIsNotFoundWithThePolicy) {
  Shown shown(preview::shell::make_web_view(test_context()));
  Responses responses(shown.view);
  // The load counts as successful although the answer is a 404: the error response still becomes a
  // document, and the script below can run in it to learn its policy.
  ASSERT_TRUE(shown.load("orrin://app/assets/missing.js"));
  // If no response had arrived, the subscript would create an entry with status 0 and the check
  // for 404 would fail.
  const Seen& seen = responses.by_uri["orrin://app/assets/missing.js"];
  EXPECT_EQ(seen.status, 404u);
  EXPECT_EQ(shown.js(ENFORCED_POLICY), nlohmann::json(CONTENT_SECURITY_POLICY).dump());
}

// The link's text identifies the process's mount namespace, so two processes that share one give
// equal texts. With the error_code overload an unreadable link, such as that of a process that has
// ended, gives an empty string instead of an exception.
std::string mount_namespace(pid_t pid) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/mnt", error).string();
}

TEST(Sandbox, ThePagesWebProcessSeesAFileSystemOfItsOwn) {
  Shown shown(preview::shell::make_web_view(test_context()));
  ASSERT_TRUE(shown.load(std::string(PAGE_URI)));
  const std::string ours = mount_namespace(getpid());
  int web_processes = 0;
  for (pid_t pid : descendants(getpid())) {
    if (!program_of(pid).ends_with("/WebKitWebProcess")) continue;
    SCOPED_TRACE(pid);
    ++web_processes;
    const std::string theirs = mount_namespace(pid);
    // An empty text would also differ from ours, so without this check a failed read would pass
    // for a separate namespace.
    EXPECT_FALSE(theirs.empty());
    EXPECT_NE(theirs, ours);
  }
  // Had the loop met no web process, its checks would have been skipped without a failure; the
  // count rules that out.
  EXPECT_GE(web_processes, 1);
}

TEST(Lean, WhatThePageNeverUsesIsNotThere) {
  Shown shown(preview::shell::make_web_view(test_context()));
  ASSERT_TRUE(shown.load(std::string(PAGE_URI)));
  // One array carries all three answers: getContext gives null for a context it can't make, and
  // typeof gives "undefined" for a missing global instead of throwing.
  EXPECT_EQ(shown.js("return [document.createElement('canvas').getContext('webgl') === null,"
                     " typeof AudioContext, typeof RTCPeerConnection]"),
            R"([true,"undefined","undefined"])");
  WebKitSettings* settings = webkit_web_view_get_settings(shown.view);
  EXPECT_FALSE(webkit_settings_get_enable_page_cache(settings));
  EXPECT_EQ(webkit_web_context_get_cache_model(webkit_web_view_get_context(shown.view)),
            WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // This machine's own devices decide compositing.
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings),
            preview::shell::gpu_present() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                          : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// The folder is a parameter here, so the answer doesn't depend on the machine. The entries are
// ordinary files, which means that gpu_present has to go by their names and not by their being
// devices.
TEST(Lean, AGpuIsARenderNodeAmongTheDevices) {
  const test_support::TempDir folder;
  const std::filesystem::path& devices = folder.path();
  EXPECT_FALSE(preview::shell::gpu_present(devices));
  // A folder that doesn't exist counts as no GPU, not as an error.
  EXPECT_FALSE(preview::shell::gpu_present(devices / "missing"));
  std::ofstream(devices / "card0").put('\0');
  EXPECT_FALSE(preview::shell::gpu_present(devices));  // a display controller alone
  std::ofstream(devices / "renderD128").put('\0');
  EXPECT_TRUE(preview::shell::gpu_present(devices));
}

TEST(Policy, InlineScriptIsRefusedAndTheModuleRuns) {
  Shown shown(preview::shell::make_web_view(test_context()));
  ASSERT_TRUE(shown.load(std::string(PAGE_URI)));
  EXPECT_EQ(shown.js("return document.getElementById('inline').textContent"),
            "\"inline script did not run\"");
  // A page on which no script ran at all would pass the check above too; this one shows that the
  // module did run.
  EXPECT_EQ(shown.js("return window.moduleRan === true"), "true");
}

TEST(Policy, FetchToAnOutsideAddressFailsAndReachesNothing) {
  Loopback outside;
  Shown shown(preview::shell::make_web_view(test_context()));
  ASSERT_TRUE(shown.load(std::string(PAGE_URI)));
  // This fetch and the one after it each leave a connect-src entry in window.violations, which is
  // why the policy is expected twice below.
  EXPECT_EQ(shown.js("return await window.tryFetch('" + outside.url("/fetch") + "')"),
            "\"failed: TypeError\"");
  // Even the app's own files are not fetched: the bridge needs no connection.
  EXPECT_EQ(shown.js("return await window.tryFetch('/preview.html')"), "\"failed: TypeError\"");
  // The policy WebKit enforced is the header, exactly.
  EXPECT_EQ(shown.js("return window.violations.filter(v => v.directive === 'connect-src')"
                     ".map(v => v.policy)"),
            nlohmann::json({CONTENT_SECURITY_POLICY, CONTENT_SECURITY_POLICY}).dump());
  // A fetch fails with TypeError for a broken connection as well as for a refused one, so the
  // count is what shows that no request arrived.
  EXPECT_EQ(outside.hits(), 0);
}

TEST(Policy, PicturesOnlyFromDataAddressesAndTheAppItself) {
  Loopback outside;
  Shown shown(preview::shell::make_web_view(test_context()));
  ASSERT_TRUE(shown.load(std::string(PAGE_URI)));
  // A 1x1 PNG.
  const std::string dot =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAE"
      "hQGAhKmMIQAAAABJRU5ErkJggg==";
  // The allowed picture goes first: it shows that loadImage can succeed, so the refusal that
  // follows isn't just a loader that always fails.
  EXPECT_EQ(shown.js("return await window.loadImage('" + dot + "')"), "\"loaded 1x1\"");
  EXPECT_EQ(shown.js("return await window.loadImage('" + outside.url("/img.png") + "')"),
            "\"refused\"");
  EXPECT_EQ(outside.hits(), 0);
}

// Decisions WebKit asked for, seen before the app's own handler decides them.
struct Decisions {
  std::vector<std::pair<WebKitPolicyDecisionType, std::string>> seen;

  // GLib calls handlers in the order they were connected, and one that returns TRUE ends this
  // signal. The observer must therefore be connected before the app's handler, or it would miss
  // what that one decides.
  explicit Decisions(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide), this);
  }
  // The address must match WebKit's spelling character for character, which is why a bare host in
  // the tests is written with its closing slash.
  bool saw(WebKitPolicyDecisionType type, const std::string& uri) const {
    for (const auto& [t, u] : seen) {
      if (t == type && u == uri) return true;
    }
    return false;
  }
  static gboolean on_decide(WebKitWebView*, WebKitPolicyDecision* decision,
                            WebKitPolicyDecisionType type, gpointer data) {
    // A response decision is of another class and carries no navigation action, so the cast below
    // would be wrong for it.
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      static_cast<Decisions*>(data)->seen.emplace_back(
          type, webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    }
    // FALSE leaves the decision open and passes it to the next handler.
    return FALSE;
  }
};

// A view in a web context of its own that serves the test page, without the app's policies.
WebKitWebView* served_view() {
  // This owner lets go of the context on return; the view holds a reference of its own and keeps
  // it alive.
  const glib_raii::Object<WebKitWebContext> web_context(webkit_web_context_new());
  preview::shell::serve_page(web_context.get(), test_context());
  // The context can be given only while the view is being constructed, hence g_object_new with the
  // property.
  return WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(), nullptr));
}

// A view like the app's, with an observer connected ahead of the app's policy handler.
WebKitWebView* observed_view(std::unique_ptr<Decisions>& decisions) {
  auto* view = served_view();
  // The signal handler holds the address of the Decisions object, so it sits on the heap, where
  // handing the pointer to the caller doesn't move it.
  decisions = std::make_unique<Decisions>(view);
  preview::shell::keep_on_page(view);
  return view;
}

TEST(Policy, NavigationOffTheAppsOriginIsRefused) {
  Loopback outside;
  // Declared before the view's owner and so destroyed after it, which keeps the handler's pointer
  // good for as long as that owner lives.
  std::unique_ptr<Decisions> decisions;
  Shown shown(observed_view(decisions));
  ASSERT_TRUE(shown.load(std::string(PAGE_URI)));

  for (const std::string& target :
       {outside.url("/navigate"), std::string("orrin://apple/preview.html"),
        std::string("orrin://app:8080/preview.html"), std::string("orrin://app.example.com/")}) {
    SCOPED_TRACE(target);
    shown.js("location.href = '" + target + "'");
    // Without this wait the address check below could pass simply because the navigation had not
    // yet begun.
    ASSERT_TRUE(spin_until(
        [&] { return decisions->saw(WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION, target); }));
    // Time for a navigation that was wrongly allowed to change the view's address or reach the
    // listener.
    spin_for(200ms);
    EXPECT_STREQ(webkit_web_view_get_uri(shown.view), PAGE_URI.data());
  }
  EXPECT_EQ(outside.hits(), 0);

  // The app's own pages stay reachable.
  shown.js("location.href = 'orrin://app/second.html'");
  // Shows that the handler refuses by origin: one that turned down every navigation would pass the
  // loop above but fail here.
  EXPECT_TRUE(spin_until([&] {
    return std::string(webkit_web_view_get_uri(shown.view)) == "orrin://app/second.html";
  }));
}

TEST(Policy, NewWindowsAreRefused) {
  Loopback outside;
  std::unique_ptr<Decisions> decisions;
  Shown shown(observed_view(decisions));
  ASSERT_TRUE(shown.load(std::string(PAGE_URI)));

  // Links that ask for a new window, off the origin and on it.
  const std::vector<std::string> targets = {outside.url("/opened"), "orrin://app/second.html"};
  for (const std::string& target : targets) {
    shown.js("const a = document.createElement('a'); a.href = '" + target +
             "'; a.target = '_blank'; document.body.append(a); a.click()");
  }
  // Both requests must have reached the policy handler before the checks below, which would
  // otherwise hold even if the clicks had done nothing.
  EXPECT_TRUE(spin_until([&] {
    return decisions->saw(WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, targets[0]) &&
           decisions->saw(WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, targets[1]);
  }));
  // window.open asks for a view to create rather than for a policy decision.
  EXPECT_EQ(shown.js("return window.open('" + targets[0] + "')"), "null");
  spin_for(200ms);
  EXPECT_EQ(outside.hits(), 0);
  EXPECT_STREQ(webkit_web_view_get_uri(shown.view), PAGE_URI.data());
}

// The stock actions of a right-click menu as WebKit built it and as the app leaves it.
struct Menus {
  // `offered` is filled ahead of the app's handler and `shown` after it; `asked` and `left` tell
  // whether each of the two was reached.
  std::vector<WebKitContextMenuAction> offered, shown;
  bool asked = false, left = false;

  static std::vector<WebKitContextMenuAction> actions(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> out;
    for (GList* at = webkit_context_menu_get_items(menu); at; at = at->next) {
      out.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(at->data)));
    }
    return out;
  }
  static gboolean before(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer data) {
    auto* menus = static_cast<Menus*>(data);
    menus->asked = true;
    menus->offered = actions(menu);
    // FALSE lets the signal go on to the app's handler with the menu as it was.
    return FALSE;
  }
  // Reached only if the app's handler lets the signal continue, so `left` staying false means that
  // the app suppressed the menu.
  static gboolean after(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                        gpointer data) {
    auto* menus = static_cast<Menus*>(data);
    menus->left = true;
    menus->shown = actions(menu);
    return TRUE;  // shown nowhere: the test only reads it
  }
};

bool has(const std::vector<WebKitContextMenuAction>& actions, WebKitContextMenuAction action) {
  return std::find(actions.begin(), actions.end(), action) != actions.end();
}

TEST(Policy, TheRightClickMenuOffersOnlyEditing) {
  Menus menus;
  auto* view = served_view();
  g_signal_connect(view, "context-menu", G_CALLBACK(Menus::before), &menus);
  // The order of these three connections matters: the app's handler has to sit between the two
  // observers, so that one reads the menu before the app edits it and the other afterwards.
  preview::shell::keep_on_page(view);
  g_signal_connect(view, "context-menu", G_CALLBACK(Menus::after), &menus);
  Shown shown(view);
  ASSERT_TRUE(shown.load(std::string(PAGE_URI)));

  // Where the view's top left corner lies in the window. Page coordinates start at the view and
  // xdotool's at the window, so this is added to each click.
  struct {
    int x = 0, y = 0;
  } origin;
  ASSERT_TRUE(
      gtk_widget_translate_coordinates(GTK_WIDGET(view), shown.window, 0, 0, &origin.x, &origin.y));
  // The X11 id exists only once the window is realized, and only on an X11 display.
  const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(shown.window));
  auto right_click = [&](const std::string& element) {
    // Cleared in place, since the handlers hold this object's address. A flag left from the last
    // click would end the wait below too early.
    menus = {};
    // Aims 5 pixels in from the element's left edge, at half its height. A box at x 8, y 40 with
    // height 20 gives 13, 50, before the view's own offset is added.
    auto at = nlohmann::json::parse(shown.js(
        "const r = " + element + ".getBoundingClientRect(); return [r.x + 5, r.y + r.height / 2]"));
    run_program({"/usr/bin/xdotool", "mousemove", "--window", std::to_string(xid),
                 std::to_string(int(origin.x + at[0].get<double>())),
                 std::to_string(int(origin.y + at[1].get<double>())), "click", "3"},
                environment({}));
    return spin_until([&] { return menus.asked; });
  };

  // The page itself: WebKit offers going back and reloading; nothing is left to show.
  ASSERT_TRUE(right_click("document.getElementById('inline')"));
  EXPECT_TRUE(has(menus.offered, WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
  // Time for the second observer to be reached after all, since the check that follows is for
  // something that must not happen.
  spin_for(100ms);
  EXPECT_FALSE(menus.left);

  // A link: only copying its address is left.
  ASSERT_TRUE(right_click("document.getElementById('link')"));
  EXPECT_TRUE(has(menus.offered, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW));
  ASSERT_TRUE(spin_until([&] { return menus.left; }));
  // Compares the whole list, so any extra item left in the menu fails, not just a missing one.
  EXPECT_EQ(menus.shown, std::vector{WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD});

  // A text field keeps its editing items.
  ASSERT_TRUE(right_click("document.getElementById('source')"));
  ASSERT_TRUE(spin_until([&] { return menus.left; }));
  // Looks for each item instead of comparing the whole list, so other items in a text field's menu
  // don't matter, apart from the reload ruled out below.
  for (auto action : {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                      WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}) {
    EXPECT_TRUE(has(menus.shown, action)) << action;
  }
  EXPECT_FALSE(has(menus.shown, WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
}

}  // namespace
