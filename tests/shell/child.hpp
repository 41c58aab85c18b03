// Programs run as child processes by the tests, with their output read line by line.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace shell_test {

// The environment of this process with some variables changed; an empty value unsets one.
std::vector<std::string> environment(const std::map<std::string, std::string>& changes);

struct Finished {
  int status = -1;  // exit status, or -1 when the child did not exit by itself
  std::string out;
  std::string err;
};

// Runs a program to its end (at most a minute).
Finished run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// A program left running while the test looks at it.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits for a line of standard output that starts with `prefix`; the whole line.
  std::optional<std::string> line_starting(
      const std::string& prefix, std::chrono::milliseconds limit = std::chrono::seconds(30));
  pid_t pid() const { return pid_; }
  // Every line read so far.
  const std::vector<std::string>& lines() const { return lines_; }
  // Waits for the child to end; its exit status, or -1.
  int wait(std::chrono::milliseconds limit = std::chrono::seconds(30));

 private:
  bool read_some(std::chrono::milliseconds limit);

  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  std::vector<std::string> lines_;
  std::optional<int> status_;
};

}  // namespace shell_test
