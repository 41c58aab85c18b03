#include "preview/shell/site.hpp"

#include <string>

#include <glib.h>

namespace preview::shell {
namespace {

constexpr std::string_view NOT_FOUND_TYPE = "text/plain; charset=utf-8";
constexpr std::string_view NOT_FOUND_BODY = "not found";

struct Parsed {
  GUri* uri = nullptr;
  explicit Parsed(std::string_view text) {
    std::string copy(text);
    uri = g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr);
  }
  ~Parsed() {
    if (uri) g_uri_unref(uri);
  }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
};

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
  Parsed parsed(uri);
  return on_app_origin(parsed.uri);
}

Answer answer(const Context& context, std::string_view uri) {
  Parsed parsed(uri);
  if (on_app_origin(parsed.uri)) {
    if (const Asset* asset = context.find(g_uri_get_path(parsed.uri))) {
      return {200, asset->content_type, asset->bytes};
    }
  }
  return {404,
          NOT_FOUND_TYPE,
          {reinterpret_cast<const std::uint8_t*>(NOT_FOUND_BODY.data()), NOT_FOUND_BODY.size()}};
}

}  // namespace preview::shell
