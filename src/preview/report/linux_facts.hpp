// The raw machine facts on Linux, read from the system's own files.
#pragma once

#include <filesystem>
#include <string>

namespace preview::report {

// The four texts Machine::from_parts takes, in its order.
struct MachineParts {
  std::string version, brand, model, memory;
  bool operator==(const MachineParts&) const = default;
};

struct LinuxSources {
  std::filesystem::path os_release = "/etc/os-release";
  std::filesystem::path cpuinfo = "/proc/cpuinfo";
  std::filesystem::path product = "/sys/class/dmi/id/product_name";
  std::filesystem::path meminfo = "/proc/meminfo";
};

// VERSION_ID, the processor's model name, the product name, and MemTotal in bytes; a file that
// cannot be read or holds no such entry gives the empty text.
MachineParts linux_parts(const LinuxSources& sources = {});

}  // namespace preview::report
