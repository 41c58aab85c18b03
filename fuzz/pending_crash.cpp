// The pending-crash file the crash hook leaves for the next launch.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "check.hpp"
#include "preview/report/crash.hpp"
#include "preview/report/folder.hpp"
#include "scratch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto& folder = fuzz::scratch_folder();
  const auto file = folder / preview::report::PENDING_FILE;
  fuzz::put_file(file, bytes);
  const auto crash = preview::report::take_pending(folder);
  fuzz::require(!std::filesystem::exists(file), "the pending file is taken whatever it held");
  if (!crash) return 0;
  // Written back as the command hands it on, the crash is the same crash.
  fuzz::put_file(file, preview::report::to_json(*crash).dump());
  fuzz::require(preview::report::take_pending(folder) == crash,
                "an accepted crash reads back from its own JSON");
  return 0;
}
