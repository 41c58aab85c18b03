// The report setting and the settings file that keeps it between launches.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "names/names.hpp"
#include "preview/problem/problem.hpp"

namespace preview::report {

enum class Setting { ask, always, off };
inline constexpr auto SETTINGS =
    names::of<Setting>({{Setting::ask, "ask"}, {Setting::always, "always"}, {Setting::off, "off"}});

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
