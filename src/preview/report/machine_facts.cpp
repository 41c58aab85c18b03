/*
 * Turns a platform's four raw texts into a Machine; the Linux form reads its files directly,
 * without suspending in between.
 */
#include "preview/report/machine_facts.hpp"

namespace preview::report {

runtime::Task<MachineParts> LinuxFacts::parts() {
  co_return linux_parts(sources_);
}

runtime::Task<Machine> gather(MachineFacts& facts) {
  const MachineParts parts = co_await facts.parts();
  co_return Machine::from_parts(parts.version, parts.brand, parts.model, parts.memory);
}

}  // namespace preview::report
