// The file name a save offers, made from the service's title.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.hpp"
#include "preview/plan_doc/documents.hpp"
#include "preview/plan_doc/save.hpp"
#include "text/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Titles arrive in JSON strings, so they are UTF-8.
  interview::Summary summary;
  summary.title = text::valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto word : preview::plan_doc::KEEPS.texts()) {
    const std::string name = preview::plan_doc::file_name(summary, word);
    fuzz::require(name.ends_with(std::string(" ") + std::string(word) + ".md"),
                  "a name ends with its document's word and .md");
    fuzz::require(name.front() != '.' && name.front() != ' ',
                  "a name is neither hidden nor padded");
    fuzz::require(name.find('/') == std::string::npos && name.find('\0') == std::string::npos,
                  "a name is one name in the folder");
    fuzz::require(name.find("  ") == std::string::npos, "a name never doubles a space");
    fuzz::require(text::valid_utf8(name) == name, "a name is UTF-8");
    fuzz::check_document(name);
    // The longest name a Linux or macOS file system takes, in bytes.
    constexpr std::size_t NAME_MAX_BYTES = 255;
    for (const std::uint64_t n : {1, 2, 99}) {
      fuzz::require(preview::plan_doc::numbered_name(name, n).size() <= NAME_MAX_BYTES,
                    "every name a save tries fits in 255 bytes");
    }
  }
  return 0;
}
