// The settings file: the report setting kept between launches.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.hpp"
#include "preview/report/folder.hpp"
#include "preview/report/settings.hpp"
#include "scratch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using preview::report::Setting;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto file = fuzz::scratch_folder() / preview::report::SETTINGS_FILE;
  fuzz::put_file(file, bytes);
  const Setting setting = preview::report::read_setting(file);
  // A setting read from the file is one the app writes the same way: asking is also what a
  // missing or malformed file gives, so only the other two say the file was read.
  if (setting != Setting::ask) {
    const auto value = nlohmann::json::parse(bytes, nullptr, false);
    fuzz::require(
        value.is_object() && value.value("reports", "") == preview::report::SETTINGS.name(setting),
        "a setting is read only from its own member");
  }
  fuzz::put_file(file, preview::report::settings_text(setting));
  fuzz::require(preview::report::read_setting(file) == setting,
                "a setting read back from the file it writes is the same");
  return 0;
}
