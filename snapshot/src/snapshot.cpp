/*
 * Asks WebKit for a picture of the visible page and turns the answer into PNG bytes or a text
 * naming the failed step. take() starts the request and returns; on_snapshot later collects the
 * result, passes it through png() and calls the caller's function.
 */
#include "snapshot/snapshot.hpp"

#include <memory>
#include <new>
#include <utility>

#include <cairo.h>
#include <webkit2/webkit2.h>

#include "glib_raii/owned.hpp"
#include "text/fill.hpp"

namespace snapshot {
namespace {

using Surface = glib_raii::Owned<cairo_surface_t, cairo_surface_destroy>;

// Takes back the function that take() put on the heap, so it is freed here after its one call.
void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<std::function<void(Taken)>> done(static_cast<std::function<void(Taken)>*>(data));
  glib_raii::Error error;
  Surface image(
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, glib_raii::out(error)));
  (*done)(png(image.get(), error.get()));
}

// Cairo calls this for each chunk of output. An exception mustn't pass through its C code, so
// running out of memory becomes a status that makes the write fail.
cairo_status_t append(void* out, const unsigned char* data, unsigned int length) noexcept {
  auto& png = *static_cast<Png*>(out);
  try {
    png.insert(png.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void take(WebKitWebView* web_view, std::function<void(Taken)> done) {
  if (web_view == nullptr || !WEBKIT_IS_WEB_VIEW(web_view)) {
    done(std::unexpected(std::string(NO_WEB_VIEW)));
    return;
  }
  // The C callback carries a single pointer, so the function moves to the heap to outlive this
  // call.
  auto* held = new std::function<void(Taken)>(std::move(done));
  webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(web_view), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, on_snapshot, held);
}

Taken png(cairo_surface_t* image, const GError* error) {
  if (image == nullptr) {
    if (error != nullptr) return std::unexpected(text::fill(WEBKIT_FAILED, {error->message}));
    return std::unexpected(std::string(NO_PICTURE_NO_REASON));
  }
  // The status comes first because Cairo reports failure through a non-null surface in an error
  // state.
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_width(image) <= 0 || cairo_image_surface_get_height(image) <= 0) {
    return std::unexpected(std::string(NO_IMAGE_DATA));
  }
  Png out;
  if (cairo_surface_write_to_png_stream(image, append, &out) != CAIRO_STATUS_SUCCESS ||
      out.empty()) {
    return std::unexpected(std::string(NOT_A_PNG));
  }
  return out;
}

}  // namespace snapshot
