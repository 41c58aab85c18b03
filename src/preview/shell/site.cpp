/*
 * Decides whether an address belongs to the app and finds the embedded file at its path, giving
 * one fixed 404 for a foreign origin, an unparsable address and an unknown path alike.
 */
#include "preview/shell/site.hpp"

#include <string>

#include <glib.h>

#include "glib_raii/owned.hpp"

namespace preview::shell {
namespace {

constexpr std::string_view NOT_FOUND_TYPE = "text/plain; charset=utf-8";
constexpr std::string_view NOT_FOUND_BODY = "not found";

using Uri = glib_raii::Owned<GUri, g_uri_unref>;

Uri parse(std::string_view text) {
  return Uri(g_uri_parse(std::string(text).c_str(), G_URI_FLAGS_NONE, nullptr));
}

// Sizes are compared first because the bounded comparison alone would let "orrinx" pass for
// "orrin".
bool same_ascii(const char* text, std::string_view want) {
  return text != nullptr && std::string_view(text).size() == want.size() &&
         g_ascii_strncasecmp(text, want.data(), want.size()) == 0;
}

bool on_app_origin(GUri* uri) {
  return uri != nullptr && same_ascii(g_uri_get_scheme(uri), SCHEME) &&
         same_ascii(g_uri_get_host(uri), HOST) && g_uri_get_userinfo(uri) == nullptr &&
         g_uri_get_port(uri) == -1;
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  return on_app_origin(parse(uri).get());
}

Answer answer(const Context& context, std::string_view uri) {
  Uri parsed = parse(uri);
  if (on_app_origin(parsed.get())) {
    // Only the path is looked up, so RESTARTED_PAGE_URI with its fragment finds the same file as
    // PAGE_URI.
    if (const Asset* asset = context.find(g_uri_get_path(parsed.get()))) {
      return {200, asset->content_type, asset->bytes};
    }
  }
  return {404,
          NOT_FOUND_TYPE,
          {reinterpret_cast<const std::uint8_t*>(NOT_FOUND_BODY.data()), NOT_FOUND_BODY.size()}};
}

}  // namespace preview::shell
