#include "runtime/signal_stack.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace runtime {
namespace {

// Room for the crash hook and the handler it hands over to (a sanitizer's report included).
constexpr std::size_t LEAST_SIZE = 64 * 1024;

std::size_t stack_size() {
  const long least = ::sysconf(_SC_MINSIGSTKSZ);
  return std::max<std::size_t>(LEAST_SIZE, least > 0 ? 4 * static_cast<std::size_t>(least) : 0);
}

}  // namespace

SignalStack::SignalStack() noexcept {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t size = (stack_size() + page - 1) / page * page;
  // One page below the stack stays unmapped in effect, so an overflow of the handler faults.
  void* mapping = ::mmap(nullptr, size + page, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return;
  ::mprotect(mapping, page, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(mapping) + page;
  stack.ss_size = size;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(mapping, size + page);
    return;
  }
  mapping_ = mapping;
  mapped_ = size + page;
  stack_ = stack.ss_sp;
}

SignalStack::~SignalStack() {
  if (mapping_ == nullptr) return;
  stack_t current{};
  // Only our own stack is taken down; the memory stays if something else replaced it meanwhile.
  if (::sigaltstack(nullptr, &current) != 0 || current.ss_sp != stack_) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  if (::sigaltstack(&off, nullptr) == 0) ::munmap(mapping_, mapped_);
}

}  // namespace runtime
