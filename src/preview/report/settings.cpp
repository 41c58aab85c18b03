/*
 * Keeps one setting in a small JSON file. Reading treats a file it can't use as the setting ask,
 * while writing reports which path failed and why. The two functions that take an optional folder
 * turn an unknown folder into a problem before touching any file.
 */
#include "preview/report/settings.hpp"

#include "json_text/json_text.hpp"

#include "preview/report/files.hpp"
#include "preview/report/folder.hpp"

namespace preview::report {

namespace {

constexpr std::string_view REPORTS_KEY = "reports";
// Details of a failed step: "{}: {}", the path and then the system's error text.
std::string at(const std::filesystem::path& where, std::string_view error) {
  return where.string() + ": " + std::string(error);
}

}  // namespace

std::string settings_text(Setting setting) {
  // Nothing is escaped here, which holds as long as the names in SETTINGS need no JSON escaping.
  std::string out = "{\n  \"";
  out += REPORTS_KEY;
  out += "\": \"";
  out += SETTINGS.name(setting);
  out += "\"\n}";
  return out;
}

Setting read_setting(const std::filesystem::path& file) {
  const auto text = read_folder_file(file);
  if (!text) return Setting::ask;
  const auto parsed = json_text::parse(*text);
  if (!parsed || !parsed->is_object()) return Setting::ask;
  const auto& value = *parsed;
  const auto reports = value.find(REPORTS_KEY);
  if (reports == value.end()) return Setting::ask;
  // get_ref throws on a value of another type, so this check must come before it.
  if (!reports->is_string()) return Setting::ask;
  // A string that names no setting also gives ask.
  return SETTINGS.from(reports->get_ref<const std::string&>()).value_or(Setting::ask);
}

Result<void> write_setting(const std::filesystem::path& file, Setting setting) {
  const auto parent = file.parent_path();
  // The folder must exist before the file can be written, and a failure here names the folder, not
  // the file.
  if (auto made = make_folders(parent); !made)
    return fail(Problem::unexpected(at(parent, made.error())));
  if (auto written = write_file(file, settings_text(setting)); !written)
    return fail(Problem::unexpected(at(file, written.error())));
  return {};
}

Result<Setting> report_setting_in(const std::optional<std::filesystem::path>& folder) {
  // An unknown folder is a problem, whereas a missing file in a known folder reads as ask.
  if (!folder) return fail(Problem::unexpected(FOLDER_UNKNOWN));
  return read_setting(*folder / SETTINGS_FILE);
}

Result<void> set_report_setting_in(const std::optional<std::filesystem::path>& folder,
                                   Setting setting) {
  if (!folder) return fail(Problem::unexpected(FOLDER_UNKNOWN));
  return write_setting(*folder / SETTINGS_FILE, setting);
}

}  // namespace preview::report
