// The commands that need the settings folder, in a process that never recorded one.
#include <gtest/gtest.h>

#include "preview/report/folder.hpp"
#include "report/harness.hpp"

namespace {

TEST(SettingsFolderUnknown, EveryFolderCommandRefuses) {
  ASSERT_EQ(preview::report::folder(), std::nullopt);
  harness::Harness h;
  for (const auto& [name, args] : {std::pair<const char*, nlohmann::json>{"report_setting", {}},
                                   {"set_report_setting", {{"setting", "off"}}},
                                   {"pending_crash", {}}}) {
    const auto problem = h.problem(name, args.is_null() ? nlohmann::json::object() : args);
    EXPECT_EQ(problem.kind(), preview::ProblemKind::unexpected) << name;
    EXPECT_EQ(problem.message(), preview::GENERAL_MESSAGE) << name;
    EXPECT_EQ(problem.details(), "the app's settings folder isn't known yet") << name;
  }
}

}  // namespace
