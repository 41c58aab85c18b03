// A signal stack of the calling thread's own, so a crash on an overflowed stack can be kept.
#pragma once

#include <cstddef>

namespace runtime {

// Gives the calling thread an alternate signal stack for as long as the object lives, unless the
// thread has one already. Every thread the app starts makes one first.
class SignalStack {
 public:
  SignalStack() noexcept;
  ~SignalStack();
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

 private:
  void* mapping_ = nullptr;
  std::size_t mapped_ = 0;
  void* stack_ = nullptr;
};

}  // namespace runtime
