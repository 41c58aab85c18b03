/*
 * Spawns the AT-SPI probe against a running app and turns the last line it prints into a JSON
 * tree, then offers read-only queries over that tree. The field readers yield an empty string or
 * false for a missing field, so tests can chain them without checking shape first. Predicates
 * built by the two is() overloads feed all() and first(), which return copies of nodes, so results
 * outlive the tree they came from.
 */
#include "accessible_tree.hpp"

#include "child.hpp"

namespace shell_test {

std::string role(const Node& node) {
  return node.is_object() ? node.value("role", "") : "";
}
std::string name(const Node& node) {
  return node.is_object() ? node.value("name", "") : "";
}
std::string text(const Node& node) {
  return node.is_object() ? node.value("text", "") : "";
}
std::string attr(const Node& node, const std::string& key) {
  return node.is_object() && node.contains("attrs") ? node["attrs"].value(key, "") : "";
}
bool has(const Node& node, const std::string& state) {
  if (!node.is_object() || !node.contains("states")) return false;
  for (const auto& s : node["states"]) {
    if (s == state) return true;
  }
  return false;
}

namespace {

// Tests a node before its children, which gives document order; a match doesn't stop the descent,
// so nested matches are found too.
void collect(const Node& node, const NodeTest& test, std::vector<Node>& out) {
  if (test(node)) out.push_back(node);
  if (!node.contains("children")) return;
  for (const auto& child : node["children"]) collect(child, test, out);
}

}  // namespace

std::vector<Node> all(const Node& tree, const NodeTest& test) {
  std::vector<Node> out;
  if (tree.is_object()) collect(tree, test, out);
  return out;
}

std::optional<Node> first(const Node& tree, const NodeTest& test) {
  auto found = all(tree, test);
  if (found.empty()) return std::nullopt;
  return found.front();
}

NodeTest is(const std::string& r) {
  return [=](const Node& node) { return role(node) == r; };
}
NodeTest is(const std::string& r, const std::string& n) {
  return [=](const Node& node) { return role(node) == r && name(node) == n; };
}

ProbeRun run_probe(pid_t app, const std::string& command, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", ATSPI_PROBE, command, std::to_string(app)};
  argv.insert(argv.end(), args.begin(), args.end());
  auto done = run_program(argv, environment({}));
  // Trailing newlines are skipped, then the last line is cut out: for "a\nb\n", end is 2, start is
  // 1, and parsing begins at "b".
  auto end = done.out.find_last_not_of('\n');
  if (done.status != 0 || end == std::string::npos) return {Node(), done.err};
  auto start = done.out.rfind('\n', end);
  return {Node::parse(done.out.substr(start == std::string::npos ? 0 : start + 1), nullptr, false),
          done.err};
}

}  // namespace shell_test
