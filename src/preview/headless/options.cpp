/*
 * Reads the command line as pairs of option and value, stopping at the first bad one with a text
 * for the caller to print. An option given twice keeps its last value.
 */
#include "preview/headless/options.hpp"

namespace preview::headless {

std::expected<Options, std::string> read_options(std::span<const std::string_view> arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view option = arguments[i];
    if (option != "--service" && option != "--folder" && option != "--pick" && option != "--open") {
      return std::unexpected("unknown option " + std::string(option));
    }
    if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
      return std::unexpected(std::string(option) + " needs a value");
    }
    // Steps onto the value, so the loop's own step lands on the next option: from 0 to 1 here,
    // then to 2.
    const std::string_view value = arguments[++i];
    if (option == "--service") {
      options.service = std::string(value);
    } else if (option == "--folder") {
      options.folder = std::filesystem::path(value);
    } else if (option == "--open") {
      options.open = std::string(value);
    } else if (value == "cancel") {
      // Only --pick gets this far. A file really named cancel has to be given as ./cancel.
      options.pick = plan_doc::Cancelled{};
    } else {
      options.pick = std::filesystem::path(value);
    }
  }
  return options;
}

}  // namespace preview::headless
