// The module edges: every #include of a module's files is of a module its row in the README's
// layout table allows, every allowed edge is used, and no folders include each other in a loop,
// in the table or in the files. LAYOUT_GRAPH=1 prints the graph of the files' includes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path ROOT = PROJECT_ROOT;

struct Module {
  std::string folder;                        // "src/preview/server"
  std::optional<std::set<std::string>> may;  // the names it may include; none: not checked
};

// Module name to the names it includes.
using Graph = std::map<std::string, std::set<std::string>>;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string name_of(const std::vector<Module>& rows, const std::string& folder) {
  const Module* parent = nullptr;
  for (const Module& other : rows) {
    if (folder.starts_with(other.folder + "/") &&
        (!parent || other.folder.size() > parent->folder.size())) {
      parent = &other;
    }
  }
  const std::string last = fs::path(folder).filename().string();
  return parent ? name_of(rows, parent->folder) + "/" + last : last;
}

// The rows of a layout table: | `folder` | what it holds | `a` `b` or nothing |. A folder is
// named by its last part; one inside another row's folder by that row's name, a slash and its
// last part ("plan_doc/commands"), so several modules may have a folder of the same name.
std::map<std::string, Module> layout(const std::string& readme) {
  const std::regex row(R"(^\| `([^`]+)` \| [^|]*\| ([^|]*) \|$)");
  const std::regex name("`([^`]+)`");
  std::vector<Module> rows;
  std::istringstream lines(readme);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    Module module{m[1], std::nullopt};
    const std::string may = m[2];
    if (may == "nothing" || may.find('`') != std::string::npos) {
      module.may.emplace();
      for (std::sregex_iterator it(may.begin(), may.end(), name), end; it != end; ++it) {
        module.may->insert((*it)[1]);
      }
    }
    rows.push_back(module);
  }
  std::map<std::string, Module> modules;
  for (const Module& module : rows) modules[name_of(rows, module.folder)] = module;
  return modules;
}

// A depth-first walk that keeps the path it is on, so an edge back onto that path is a loop.
class CycleFinder {
 public:
  explicit CycleFinder(const Graph& graph) : graph_(graph) {}

  std::optional<std::vector<std::string>> visit(const std::string& node) {
    if (const auto mark = marks_.find(node); mark != marks_.end()) {
      if (mark->second == Mark::done) return std::nullopt;
      std::vector<std::string> cycle(std::ranges::find(path_, node), path_.end());
      cycle.push_back(node);
      return cycle;
    }
    marks_[node] = Mark::open;
    path_.push_back(node);
    if (const auto edges = graph_.find(node); edges != graph_.end()) {
      for (const auto& next : edges->second) {
        if (auto cycle = visit(next)) return cycle;
      }
    }
    path_.pop_back();
    marks_[node] = Mark::done;
    return std::nullopt;
  }

 private:
  enum class Mark { open, done };
  const Graph& graph_;
  std::map<std::string, Mark> marks_;
  std::vector<std::string> path_;
};

// One loop of edges, {"a", "b", "a"}, or none.
std::optional<std::vector<std::string>> find_cycle(const Graph& graph) {
  CycleFinder finder(graph);
  for (const auto& [node, edges] : graph) {
    if (auto cycle = finder.visit(node)) return cycle;
  }
  return std::nullopt;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : " -> ") + name;
  return text;
}

// The table's own graph: each checked row to the names it may include.
Graph allowed(const std::map<std::string, Module>& modules) {
  Graph graph;
  for (const auto& [name, module] : modules) {
    if (module.may) graph[name] = *module.may;
  }
  return graph;
}

// The module a path inside the project belongs to: the longest folder it lies in.
std::optional<std::string> module_of(const std::map<std::string, Module>& modules,
                                     const std::string& path) {
  std::optional<std::string> best;
  std::size_t best_length = 0;
  for (const auto& [name, module] : modules) {
    const std::string& folder = module.folder;
    if (path.starts_with(folder + "/") && folder.size() > best_length) {
      best = name;
      best_length = folder.size();
    }
  }
  return best;
}

// The module an #include "…" names, or none for a generated header; the text of a failure for an
// include that names no module and no file beside the including one.
std::optional<std::string> included(const std::map<std::string, Module>& modules,
                                    const fs::path& file, const std::string& header,
                                    std::vector<std::string>& unknown) {
  if (header == "build_config.hpp" || header.starts_with("embedded/")) return std::nullopt;
  for (const std::string_view root : {"src/", "", "snapshot/include/"}) {
    const std::string path = std::string(root) + header;
    if (fs::exists(ROOT / path)) {
      auto found = module_of(modules, path);
      if (found) return found;
    }
  }
  if (fs::exists(file.parent_path() / header)) {
    return module_of(modules, fs::relative(file, ROOT).string());
  }
  unknown.push_back(fs::relative(file, ROOT).string() + ": " + header);
  return std::nullopt;
}

// What the files of the checked modules include.
struct Includes {
  Graph used;                        // module to the other modules its files include
  std::vector<std::string> unknown;  // includes that name no module
  std::vector<std::string> refused;  // includes of a module the row does not list
};

Includes read_includes(const std::map<std::string, Module>& modules) {
  const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  Includes found;
  for (const auto& [name, module] : modules) {
    if (!module.may) continue;
    const fs::path folder = ROOT / module.folder;
    EXPECT_TRUE(fs::is_directory(folder)) << module.folder;
    if (!fs::is_directory(folder)) continue;
    found.used[name];
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const auto extension = entry.path().extension();
      if (extension != ".cpp" && extension != ".hpp" && extension != ".in") continue;
      const std::string relative = fs::relative(entry.path(), ROOT).string();
      if (module_of(modules, relative) != name) continue;  // a nested module's file
      std::istringstream lines(read(entry.path()));
      for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const auto target = included(modules, entry.path(), m[1], found.unknown);
        if (!target || *target == name) continue;
        found.used[name].insert(*target);
        if (!module.may->contains(*target)) {
          found.refused.push_back(relative + " includes " + m[1].str());
        }
      }
    }
  }
  return found;
}

std::map<std::string, Module> project_layout() {
  return layout(read(ROOT / "README.md"));
}

TEST(Layout, EveryIncludeIsOfAModuleItsRowAllowsAndEveryAllowedEdgeIsUsed) {
  const auto modules = project_layout();
  ASSERT_GE(modules.size(), 18u) << "the layout table was not found in README.md";
  const Includes includes = read_includes(modules);

  EXPECT_EQ(includes.unknown, std::vector<std::string>{}) << "includes that name no module";
  EXPECT_EQ(includes.refused, std::vector<std::string>{})
      << "edges the layout table does not allow";
  for (const auto& [name, module] : modules) {
    if (!module.may) continue;
    for (const auto& may : *module.may) {
      EXPECT_TRUE(modules.contains(may)) << name << " lists " << may << ", no module";
      EXPECT_TRUE(includes.used.at(name).contains(may))
          << name << " may include " << may << " but no file does: drop it from the table";
    }
  }
}

TEST(Layout, NoFoldersIncludeEachOtherInALoop) {
  const auto modules = project_layout();
  ASSERT_GE(modules.size(), 18u) << "the layout table was not found in README.md";
  const auto in_table = find_cycle(allowed(modules));
  EXPECT_FALSE(in_table) << "the layout table has a loop: " << joined(*in_table);
  const Graph used = read_includes(modules).used;
  const auto in_files = find_cycle(used);
  EXPECT_FALSE(in_files) << "the includes make a loop: " << joined(*in_files);

  if (std::getenv("LAYOUT_GRAPH")) {
    for (const auto& [name, targets] : used) {
      std::cout << name << " ->";
      for (const auto& target : targets) std::cout << ' ' << target;
      std::cout << '\n';
    }
  }
}

// The checks above on a small table of their own, so a loop is seen to fail them.
TEST(Layout, ALoopThroughANestedFolderIsFoundAndALoopFreeTableIsNot) {
  const auto modules = layout(R"(
| folder | what it holds | may include |
|---|---|---|
| `src/base` | the base | nothing |
| `src/feature` | a feature | `base` |
| `src/feature/commands` | its commands | `base` `feature` `state` |
| `src/state` | the state | `base` `feature` |
| `src/front` | the front | `feature/commands` `state` |
| `docs` | words | not C++ |
)");
  ASSERT_EQ(modules.size(), 6u);
  EXPECT_EQ(modules.at("feature/commands").folder, "src/feature/commands");
  EXPECT_FALSE(modules.at("docs").may);
  EXPECT_EQ(module_of(modules, "src/feature/commands/x.cpp"), "feature/commands");
  EXPECT_EQ(module_of(modules, "src/feature/x.cpp"), "feature");
  EXPECT_EQ(find_cycle(allowed(modules)), std::nullopt) << "a diamond is no loop";

  // The feature's own files reach for the state its commands use.
  Graph looped = allowed(modules);
  looped["feature"].insert("state");
  EXPECT_EQ(find_cycle(looped), (std::vector<std::string>{"feature", "state", "feature"}));

  // A longer loop, through the nested folder.
  Graph longer = allowed(modules);
  longer["base"].insert("front");
  EXPECT_EQ(find_cycle(longer),
            (std::vector<std::string>{"base", "front", "feature/commands", "base"}));
}

}  // namespace
