#include "snapshot/snapshot.hpp"

#include <memory>
#include <utility>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "text/fill.hpp"

namespace snapshot {
namespace {

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<std::function<void(Taken)>> done(static_cast<std::function<void(Taken)>*>(data));
  GError* error = nullptr;
  GdkTexture* image = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  Taken taken = png(image, error);
  if (image) g_object_unref(image);
  if (error) g_error_free(error);
  (*done)(std::move(taken));
}

}  // namespace

void take(void* web_view, std::function<void(Taken)> done) {
  if (web_view == nullptr || !WEBKIT_IS_WEB_VIEW(web_view)) {
    done(std::unexpected(std::string(NO_WEB_VIEW)));
    return;
  }
  auto* held = new std::function<void(Taken)>(std::move(done));
  webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(web_view), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, on_snapshot, held);
}

Taken png(GdkTexture* image, const GError* error) {
  if (image == nullptr) {
    if (error != nullptr) return std::unexpected(text::fill(WEBKIT_FAILED, {error->message}));
    return std::unexpected(std::string(NO_PICTURE_NO_REASON));
  }
  if (gdk_texture_get_width(image) <= 0 || gdk_texture_get_height(image) <= 0) {
    return std::unexpected(std::string(NO_IMAGE_DATA));
  }
  GBytes* bytes = gdk_texture_save_to_png_bytes(image);
  gsize size = 0;
  const auto* data =
      bytes ? static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size)) : nullptr;
  if (data == nullptr || size == 0) {
    if (bytes) g_bytes_unref(bytes);
    return std::unexpected(std::string(NOT_A_PNG));
  }
  Png out(data, data + size);
  g_bytes_unref(bytes);
  return out;
}

}  // namespace snapshot
