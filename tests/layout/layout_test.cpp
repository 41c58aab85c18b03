// The module edges: every #include of a module's files is of a module its row in the README's
// layout table allows, and every allowed edge is used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
