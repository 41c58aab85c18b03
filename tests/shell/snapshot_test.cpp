// Jobs handed to the window's thread, and WebKit's picture of the view as PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "glib_raii/owned.hpp"
#include "harness.hpp"
#include "preview/shell/site.hpp"
#include "preview/shell/web_view.hpp"
#include "preview/shell/window.hpp"
#include "snapshot/snapshot.hpp"

namespace {

using namespace shell_test;

// The three jobs are queued from a second thread, so the thread id checked inside each one shows
// that it crossed over to the window's thread.
TEST(RunOnMain, JobsRunOnTheWindowsThreadWithItsView) {
  Shown shown(preview::shell::make_web_view(test_context()));
  auto window = preview::shell::ShellWindow::make(shown.view);
  const auto main_thread = std::this_thread::get_id();

  std::atomic<int> ran{0};
  std::thread caller([&] {
    for (int i = 0; i < 3; ++i) {
      auto handed = window->run_on_main([&](void* view) {
        EXPECT_EQ(std::this_thread::get_id(), main_thread);
        EXPECT_EQ(view, shown.view);
        ++ran;
      });
      EXPECT_TRUE(handed.has_value());
    }
  });
  // The join blocks the very thread the jobs must run on, so run_on_main has to return before its
  // job has run. If it waited for the job, this line would never finish.
  caller.join();
  EXPECT_TRUE(spin_until([&] { return ran == 3; }));
}

TEST(RunOnMain, AGoneViewGivesNullThenRefuses) {
  // The view's owner lives on the heap so the test can end it at a chosen moment, between the
  // handing over and the running of the job.
  auto* shown = new Shown(preview::shell::make_web_view(test_context()));
  auto window = preview::shell::ShellWindow::make(shown->view);
  bool ran = false;
  // It starts as a non-null address, so the null check further down passes only if the job itself
  // wrote null.
  void* seen = &ran;
  // Handed over while the view lives, run after it is gone.
  ASSERT_TRUE(window->run_on_main([&](void* view) {
    ran = true;
    seen = view;
  }));
  // A run_on_main that called the job at once on this thread would already have recorded the live
  // view, and the null check would fail.
  delete shown;
  ASSERT_TRUE(spin_until([&] { return ran; }));
  EXPECT_EQ(seen, nullptr);

  auto refused = window->run_on_main([](void*) { ADD_FAILURE() << "ran after the view was gone"; });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), preview::shell::WINDOW_CLOSED);
  // Gives a job that was queued in spite of the refusal time to run and report its failure.
  spin_for(50ms);
}

TEST(Snapshot, TheVisibleViewComesBackAsAPng) {
  Shown shown(preview::shell::make_web_view(test_context()), 640, 400);
  ASSERT_TRUE(shown.load(std::string(preview::shell::PAGE_URI)));
  // Let the page paint once.
  shown.js("await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))");

  // Two layers: the optional says whether the callback has come, and the result inside it holds
  // either the picture or an error text.
  std::optional<snapshot::Taken> taken;
  snapshot::take(shown.view, [&](snapshot::Taken result) { taken = std::move(result); });
  ASSERT_TRUE(spin_until([&] { return taken.has_value(); }));
  ASSERT_TRUE(taken->has_value()) << taken->error();

  const snapshot::Png& png = **taken;
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1a\n");
  // A cursor over the PNG for cairo's read callback: `at` is the first byte not yet handed out.
  struct Reading {
    const snapshot::Png& png;
    std::size_t at = 0;
  } reading{png};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(
      +[](void* data, unsigned char* out, unsigned int length) {
        auto* reading = static_cast<Reading*>(data);
        // `at` never passes the size, because it grows only after this check, so the unsigned
        // subtraction can't wrap.
        if (reading->png.size() - reading->at < length) return CAIRO_STATUS_READ_ERROR;
        std::copy_n(reading->png.begin() + std::ptrdiff_t(reading->at), length, out);
        reading->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reading);
  // Cairo reports a failed read through the surface's status rather than a null pointer, so this
  // comes before any use of the image.
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  // Widget sizes are in logical pixels and the picture in device pixels: at scale 2, a width of
  // 640 becomes 1280.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(shown.view));
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  EXPECT_EQ(width, gtk_widget_get_allocated_width(GTK_WIDGET(shown.view)) * scale);
  EXPECT_EQ(height, gtk_widget_get_allocated_height(GTK_WIDGET(shown.view)) * scale);

  // The page's background, #336699, in the middle of the picture.
  // Four bytes a pixel either way; an opaque picture reads back without alpha.
  const cairo_format_t format = cairo_image_surface_get_format(image);
  ASSERT_TRUE(format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) << format;
  // Rows are stepped by the stride, which may be wider than the pixels. For 640x400 with 2560-byte
  // rows the offset is 200 * 2560 + 320 * 4 = 513280.
  const unsigned char* middle = cairo_image_surface_get_data(image) +
                                std::ptrdiff_t(height / 2) * cairo_image_surface_get_stride(image) +
                                std::ptrdiff_t(width / 2) * 4;
  // Cairo's order on a little-endian machine: blue, green, red, then alpha or nothing.
  EXPECT_EQ(int(middle[0]), 0x99);
  EXPECT_EQ(int(middle[1]), 0x66);
  EXPECT_EQ(int(middle[2]), 0x33);
  cairo_surface_destroy(image);
}

TEST(Snapshot, NoViewAndWebKitFailuresHaveTheirTexts) {
  std::optional<snapshot::Taken> taken;
  snapshot::take(nullptr, [&](snapshot::Taken result) { taken = std::move(result); });
  // Nothing spins the main loop in between, so without a view the callback must run before take
  // returns.
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->error(), snapshot::NO_WEB_VIEW);

  const glib_raii::Error error(
      g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the view is not drawn"));
  EXPECT_EQ(snapshot::png(nullptr, error.get()).error(),
            "WebKit couldn't take the picture: the view is not drawn");
  EXPECT_EQ(snapshot::png(nullptr, nullptr).error(), snapshot::NO_PICTURE_NO_REASON);
}

}  // namespace
