/*
 * Runs the tests once GTK has opened a display; merely listing them needs none and skips that.
 */
#include <cstdio>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests) && !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "these tests need a display: run them through on_display.sh\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
