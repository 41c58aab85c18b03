// The app's accessible tree as the AT-SPI probe prints it, and the queries the tests make of it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell_test {

using Node = nlohmann::json;
using NodeTest = std::function<bool(const Node&)>;

// A node is {role, name, states, attrs, text, children}; a missing field reads as empty.
std::string role(const Node& node);
std::string name(const Node& node);
std::string text(const Node& node);
std::string attr(const Node& node, const std::string& key);
bool has(const Node& node, const std::string& state);

// Every node at or under `tree` that passes, in document order; the first of them.
std::vector<Node> all(const Node& tree, const NodeTest& test);
std::optional<Node> first(const Node& tree, const NodeTest& test);

NodeTest is(const std::string& role);
NodeTest is(const std::string& role, const std::string& name);

struct ProbeRun {
  Node out;  // the JSON of its last line, or null when it printed none
  std::string err;
};
// One run of the probe (tree, keys, round, ...) on the app with this pid.
ProbeRun run_probe(pid_t app, const std::string& command,
                   const std::vector<std::string>& args = {});

}  // namespace shell_test
