// The desktop's color-scheme as its settings portal may send it, well formed or not.
#include <gtest/gtest.h>

#include <optional>

#include <glib.h>

#include "glib_raii/owned.hpp"
#include "preview/shell/appearance.hpp"

namespace {

using preview::shell::color_scheme;

TEST(Appearance, TheSchemeIsReadThroughAnyWrappingAndNothingElseIsTaken) {
  struct Case {
    const char* text;  // GVariant text form
    std::optional<std::uint32_t> scheme;
  };
  const Case cases[] = {
      {"(<<uint32 1>>,)", 1},  // as Read answers
      {"<uint32 2>", 2},       // as SettingChanged carries it
      {"uint32 0", 0},
      {"(<<'dark'>>,)", std::nullopt},
      {"(<<int32 1>>,)", std::nullopt},
      {"(<<uint32 1>>, 'more')", std::nullopt},
      {"<@as []>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const glib_raii::Owned<GVariant, g_variant_unref> value(
        g_variant_parse(nullptr, c.text, nullptr, nullptr, nullptr));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(color_scheme(value.get()), c.scheme);
  }
  EXPECT_EQ(color_scheme(nullptr), std::nullopt);
}

}  // namespace
