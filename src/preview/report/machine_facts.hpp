// Gathering the machine facts for reports: a platform facility with a macOS and a Linux form.
#pragma once

#include <string>

#include "preview/report/linux_facts.hpp"
#include "preview/report/machine.hpp"
#include "runtime/task.hpp"

namespace preview::report {

class MachineFacts {
 public:
  virtual ~MachineFacts() = default;
  // The four raw texts; a fact that cannot be had is the empty text. Never fails.
  virtual runtime::Task<MachineParts> parts() = 0;
};

// macOS: sw_vers -productVersion, then sysctl -n for the processor brand, the model and the
// memory size, one after the other. A program that cannot run or ends badly gives "". Built into
// the macOS programs only.
class ProgramFacts final : public MachineFacts {
 public:
  explicit ProgramFacts(std::string sw_vers = "/usr/bin/sw_vers",
                        std::string sysctl = "/usr/sbin/sysctl")
      : sw_vers_(std::move(sw_vers)), sysctl_(std::move(sysctl)) {}
  runtime::Task<MachineParts> parts() override;

 private:
  std::string sw_vers_, sysctl_;
};

// Linux: the system's own files (see linux_parts).
class LinuxFacts final : public MachineFacts {
 public:
  explicit LinuxFacts(LinuxSources sources = {}) : sources_(std::move(sources)) {}
  runtime::Task<MachineParts> parts() override;

 private:
  LinuxSources sources_;
};

// The Machine from the facility's four texts.
runtime::Task<Machine> gather(MachineFacts& facts);

}  // namespace preview::report
