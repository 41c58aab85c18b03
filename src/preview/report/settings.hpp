// The report setting and the settings file that keeps it between launches.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "preview/problem/problem.hpp"

namespace preview::report {

enum class Setting { ask, always, off };
// The JSON names, in the order of Setting.
inline constexpr std::array<std::string_view, 3> SETTING_NAMES = {"ask", "always", "off"};

std::string_view setting_name(Setting setting);
std::optional<Setting> setting_from(std::string_view name);

// The setting kept in the file; ask whenever the file is missing, unreadable or malformed.
Setting read_setting(const std::filesystem::path& file);

// Replaces the file with the setting, creating its folders first.
[[nodiscard]] Result<void> write_setting(const std::filesystem::path& file, Setting setting);

// The file's exact content for a setting.
std::string settings_text(Setting setting);

// What the two setting commands do, given the settings folder (none before it is recorded).
[[nodiscard]] Result<Setting> report_setting_in(const std::optional<std::filesystem::path>& folder);
[[nodiscard]] Result<void> set_report_setting_in(const std::optional<std::filesystem::path>& folder,
                                                 Setting setting);

}  // namespace preview::report
