#include "preview/shell/web_view.hpp"

#include <filesystem>
#include <string>

#include <webkit2/webkit2.h>

#include "glib_raii/owned.hpp"

#include "preview/shell/site.hpp"

namespace preview::shell {
namespace {

constexpr const char* CSP_HEADER = "Content-Security-Policy";

// The page's shadows in the form its style sheet keeps for painting in software.
constexpr const char* SOFTWARE_SHEET = ":root:root { --shadow: var(--shadow-software); }";

using Headers = glib_raii::Owned<SoupMessageHeaders, soup_message_headers_unref>;

void on_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
  const auto& context = *static_cast<const Context*>(data);
  Answer found = answer(context, webkit_uri_scheme_request_get_uri(request));
  // The bytes are static: the stream reads them in place.
  glib_raii::Object<GInputStream> stream(
      g_memory_input_stream_new_from_data(found.body.data(), gssize(found.body.size()), nullptr));
  glib_raii::Object<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), gint64(found.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), guint(found.status),
                                        found.status == 404 ? "Not Found" : nullptr);
  std::string type(found.content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // The response takes the headers over.
  Headers headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  soup_message_headers_append(headers.get(), CSP_HEADER,
                              std::string(CONTENT_SECURITY_POLICY).c_str());
  soup_message_headers_set_content_type(headers.get(), type.c_str(), nullptr);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

gboolean on_decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                   gpointer) noexcept {
  bool allow = false;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    allow = uri != nullptr && is_app_uri(uri);
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    allow = webkit_response_policy_decision_is_mime_type_supported(
        WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  // New windows, and any kind WebKit may add later, are refused.
  if (allow) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// window.open asks for a view to show the new page in; there is none to give.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) noexcept {
  return nullptr;
}

// What WebKit offers on a right click, less what would leave the page or start it over
// (back, reload, open in a new window, download, inspect): editing is all the app needs.
bool kept(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:  // separators
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return true;
    default:
      return false;
  }
}

using List = glib_raii::Owned<GList, g_list_free>;

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) noexcept {
  // A copy: removing items changes the menu's own list.
  List items(g_list_copy(webkit_context_menu_get_items(menu)));
  bool separated = true;  // no separator first, none twice
  for (GList* at = items.get(); at; at = at->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
    bool separator = webkit_context_menu_item_is_separator(item);
    if (!kept(webkit_context_menu_item_get_stock_action(item)) || (separator && separated)) {
      webkit_context_menu_remove(menu, item);
    } else {
      separated = separator;
    }
  }
  guint left = webkit_context_menu_get_n_items(menu);
  if (left > 0) {
    WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, left - 1);
    if (webkit_context_menu_item_is_separator(last)) webkit_context_menu_remove(menu, last);
  }
  // Nothing left: no menu at all.
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void serve_page(WebKitWebContext* web_context, const Context& context) {
  std::string scheme(SCHEME);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), on_request,
                                         const_cast<Context*>(&context), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // A secure context, like https, so the page gets the same web platform.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

void keep_on_page(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

bool gpu_present(const std::filesystem::path& devices) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(devices, error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

void leave_out_unused(WebKitWebContext* web_context, WebKitSettings* settings) {
  // One local document: no memory cache sized for browsing, no pages kept for going back.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // The page plays no media, draws no 3D, makes no calls.
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
}

void paint_in_software(WebKitWebView* view) {
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // A user sheet, which the page's policy (no inline styles) lets through; it outranks the
  // page's own :root in either colour scheme.
  glib_raii::Owned<WebKitUserStyleSheet, webkit_user_style_sheet_unref> sheet(
      webkit_user_style_sheet_new(SOFTWARE_SHEET, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_STYLE_LEVEL_AUTHOR, nullptr, nullptr));
  webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view),
                                              sheet.get());
}

WebKitWebView* make_web_view(const Context& context, bool gpu) {
  // Nothing kept on disk: no cookies, no cache, no local storage.
  glib_raii::Object<WebKitWebContext> web_context(webkit_web_context_new_ephemeral());
  // The web process runs confined; this must be set before the context's first view.
  webkit_web_context_set_sandbox_enabled(web_context.get(), TRUE);
  serve_page(web_context.get(), context);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(web_context.get()));
  leave_out_unused(web_context.get(), webkit_web_view_get_settings(view));
  if (!gpu) paint_in_software(view);
  keep_on_page(view);
  return view;
}

}  // namespace preview::shell
