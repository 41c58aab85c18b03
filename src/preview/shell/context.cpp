/*
 * Indexes the embedded page files by path, on a short-lived thread with its own stack size.
 * build_context lends that thread a Job, joins it and takes the result. The index points into the
 * asset array, which must therefore outlive the Context.
 */
#include "preview/shell/context.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "runtime/signal_stack.hpp"

namespace preview::shell {

std::expected<Context, std::string> Context::make(Assets assets) {
  Context context;
  context.assets_ = assets;
  for (const Asset& asset : assets) {
    // emplace refuses a path it already holds, so a duplicate is reported instead of one file
    // hiding the other.
    if (!context.by_path_.emplace(asset.path, &asset).second) {
      return std::unexpected("the page file " + std::string(asset.path) + " is embedded twice");
    }
  }
  if (!context.find(PAGE_PATH)) {
    return std::unexpected("the page document " + std::string(PAGE_PATH) +
                           " is not among the embedded files");
  }
  return context;
}

const Asset* Context::find(std::string_view path) const {
  auto found = by_path_.find(path);
  return found == by_path_.end() ? nullptr : found->second;
}

namespace {

constexpr std::size_t STACK_SIZE = 8 * 1024 * 1024;

struct Job {
  Assets assets;
  std::optional<std::expected<Context, std::string>> result;
};

// An exception must not leave a thread's start routine, so it becomes an error result.
void* build(void* data) noexcept {
  auto* job = static_cast<Job*>(data);
  runtime::SignalStack stack;
  try {
    job->result = Context::make(job->assets);
  } catch (const std::exception& e) {
    job->result = std::unexpected(std::string(e.what()));
  }
  return nullptr;
}

}  // namespace

std::expected<Context, std::string> build_context(Assets assets) {
  Job job{assets, std::nullopt};
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstacksize(&attributes, STACK_SIZE) == 0 &&
              pthread_create(&thread, &attributes, build, &job) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    // Nothing can run without the context: this is a crash, not a start-up error.
    std::fprintf(stderr, "%.*s\n", int(THREAD_FAILED.size()), THREAD_FAILED.data());
    std::abort();
  }
  // The thread writes into job on this stack, so it must finish before job is read or goes away.
  // Both paths through build set result.
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace preview::shell
