// A program that fails in the way its first argument names, after installing the crash hook
// (unless told not to), with the settings folder given second (or none).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "preview/plan_doc/worker.hpp"
#include "preview/report/crash.hpp"
#include "preview/report/folder.hpp"
#include "runtime/runtime.hpp"

// Under AddressSanitizer every thread would get the sanitizer's own signal stack and handler;
// the child runs without them, so a crash meets only what the app itself set up.
extern "C" const char* __asan_default_options() {
  return "use_sigaltstack=0:handle_segv=0";
}

namespace {

// Recursion the compiler can neither flatten nor turn into a loop; it ends only by a fault.
volatile bool deeper = true;
int overflow(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return (deeper ? overflow(depth + 1) : 0) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 64;
  const std::string_view mode = argv[1];
  const std::string_view folder = argv[2];
  const bool hook = std::string_view(argv[3]) == "hook";

  // No core files from the crashes on purpose.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);

  // A program's own handler, installed before the hook, still has the last word.
  if (mode == "handled-segv") {
    struct sigaction own {};
    own.sa_handler = [](int) {
      constexpr char said[] = "own handler ran\n";
      (void)!::write(2, said, sizeof said - 1);
      ::_exit(3);
    };
    ::sigaction(SIGSEGV, &own, nullptr);
  }
  if (hook) preview::report::catch_crashes();
  if (folder != "-") preview::report::set_folder(std::string(folder));

  if (mode == "throw") throw std::runtime_error("the child threw on purpose");
  if (mode == "thread-throw") {
    std::thread([] { throw std::logic_error("a worker threw on purpose"); }).join();
  }
  if (mode == "runtime-overflow" || mode == "worker-overflow") {
    runtime::Runtime rt(2);
    auto task = [](bool worker) -> runtime::Task<int> {
      if (!worker) co_return overflow(0);
      auto got = co_await preview::plan_doc::on_worker([] { return overflow(0); });
      co_return got.value_or(0);
    };
    return runtime::block_on(rt, task(mode == "worker-overflow"));
  }
  if (mode == "abort") std::abort();
  if (mode == "segv" || mode == "handled-segv") {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
  }
  if (mode == "bus") std::raise(SIGBUS);
  // What GLib's g_error does: a breakpoint, so SIGTRAP from the processor itself.
  if (mode == "trap") {
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("int3");
#else
    std::raise(SIGTRAP);
#endif
  }
  if (mode == "fine") return 0;
  return 65;
}
