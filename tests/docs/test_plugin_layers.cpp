// docs/ARCHITECTURE.md: inside a plug-in the sub-folders layer, each including only the
// layers below it, so no chain of includes leads from a sub-folder back to itself. The
// scan reads the includes of every folder of vesk_server_plugins (by full path or
// relative to the file) and fails naming, for each cycle of sub-folders, its folders and
// one include of each of its steps. The plug-in's own root files (its plugin, its router,
// its constants) take part as one layer each, named by the file's stem, so a sub-folder
// that includes the router which includes it is a cycle too; includes between root files
// are no step, since a package without sub-folders (auth/, common/) is all root files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace plugin_layers_tests {

namespace fs = std::filesystem;

struct Include {
    std::string file;  // relative to the plug-in's folder
    int line = 0;
    std::string target;
};

// From one layer to another, the includes that make that step.
using Steps = std::map<std::string, std::map<std::string, std::vector<Include>>>;

// The layer a path of the plug-in lies in: its sub-folder, or for a root file its stem
// ("router" for router.hpp and router.cpp), marked so that it never reads as a folder.
std::string layer_of(const fs::path& relative) {
    if (!relative.has_parent_path()) return relative.stem().string() + " (root file)";
    return relative.begin()->string();
}

// The quoted target of an include line, or empty.
std::string include_target(const std::string& line) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line.compare(first, 1, "#") != 0) return {};
    const auto word = line.find_first_not_of(" \t", first + 1);
    if (word == std::string::npos || line.compare(word, 7, "include") != 0) return {};
    const auto open = line.find('"', word + 7);
    if (open == std::string::npos) return {};
    const auto close = line.find('"', open + 1);
    return close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}

Steps steps_of(const fs::path& plugin, const std::string& name) {
    const std::string prefix = "vesk_server_plugins/" + name + "/";
    Steps steps;
    for (const auto& entry : fs::recursive_directory_iterator(plugin)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".hpp" && extension != ".cpp" && extension != ".h")) continue;
        const fs::path relative = entry.path().lexically_relative(plugin);
        const std::string from = layer_of(relative);
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string target = include_target(line);
            if (target.empty()) continue;
            fs::path included;
            if (target.rfind(prefix, 0) == 0) {
                included = target.substr(prefix.size());
            } else {
                const fs::path beside = (entry.path().parent_path() / target).lexically_normal();
                const fs::path inside = beside.lexically_relative(plugin);
                if (inside.empty() || *inside.begin() == ".." || !fs::exists(beside)) continue;
                included = inside;
            }
            const std::string to = layer_of(included);
            // Root files of one folder are modules side by side (auth/, common/), not layers.
            if (to == from || (!relative.has_parent_path() && !included.has_parent_path())) continue;
            steps[from][to].push_back(Include{relative.string(), number, target});
        }
    }
    return steps;
}

// The sets of sub-folders that reach each other (strongly connected, more than one).
std::vector<std::set<std::string>> cycles_of(const Steps& steps) {
    std::set<std::string> folders;
    for (const auto& [from, targets] : steps) {
        folders.insert(from);
        for (const auto& [to, includes] : targets) folders.insert(to);
    }
    std::map<std::string, int> index;
    std::map<std::string, int> low;
    std::vector<std::string> stack;
    std::set<std::string> on_stack;
    std::vector<std::set<std::string>> found;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& folder) {
        index[folder] = low[folder] = next++;
        stack.push_back(folder);
        on_stack.insert(folder);
        if (const auto out = steps.find(folder); out != steps.end()) {
            for (const auto& [to, includes] : out->second) {
                if (!index.count(to)) {
                    visit(to);
                    low[folder] = std::min(low[folder], low[to]);
                } else if (on_stack.count(to)) {
                    low[folder] = std::min(low[folder], index[to]);
                }
            }
        }
        if (low[folder] != index[folder]) return;
        std::set<std::string> component;
        std::string member;
        do {
            member = stack.back();
            stack.pop_back();
            on_stack.erase(member);
            component.insert(member);
        } while (member != folder);
        if (component.size() > 1) found.push_back(std::move(component));
    };
    for (const auto& folder : folders) {
        if (!index.count(folder)) visit(folder);
    }
    return found;
}

// "a -> b: a/x.hpp:3 includes ..." for each step inside the cycle, its first include.
std::string describe(const Steps& steps, const std::set<std::string>& cycle) {
    std::string text;
    for (const auto& from : cycle) {
        const auto out = steps.find(from);
        if (out == steps.end()) continue;
        for (const auto& [to, includes] : out->second) {
            if (!cycle.count(to)) continue;
            const Include& first = includes.front();
            text += "\n  " + from + " -> " + to + ": " + first.file + ":" + std::to_string(first.line) + " includes " +
                    first.target;
            if (includes.size() > 1) text += " (and " + std::to_string(includes.size() - 1) + " more)";
        }
    }
    return text;
}

TEST(PluginLayers, NoPluginsSubFoldersIncludeEachOtherInACycle) {
    const fs::path plugins = fs::path(VESK_SOURCE_DIR) / "vesk_server_plugins";
    int scanned = 0;
    for (const auto& entry : fs::directory_iterator(plugins)) {
        if (!entry.is_directory()) continue;
        ++scanned;
        const std::string name = entry.path().filename().string();
        const Steps steps = steps_of(entry.path(), name);
        for (const auto& cycle : cycles_of(steps)) {
            ADD_FAILURE() << "the sub-folders of vesk_server_plugins/" << name << " include each other:"
                          << describe(steps, cycle);
        }
    }
    EXPECT_GT(scanned, 10) << "the plug-ins were not found under " << plugins;
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The demo plug-in under `plugin` holds exactly one cycle, of these layers, described so.
void expect_one_cycle(const fs::path& plugin, const std::set<std::string>& layers, const std::string& description) {
    const Steps steps = steps_of(plugin, "demo");
    const auto cycles = cycles_of(steps);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles.front(), layers);
    EXPECT_EQ(describe(steps, cycles.front()), description);
}

// The scan finds a cycle made by a full path one way and a relative path the other, and
// leaves out a folder and a root file that only include into it.
TEST(PluginLayers, ACycleIsFoundWhicheverWayItsIncludesAreWritten) {
    vesk_test::TempDir dir;
    const fs::path plugin = dir.path() / "vesk_server_plugins" / "demo";
    write(plugin / "lower" / "value.hpp", "#pragma once\n// #include \"../upper/use.hpp\" in a comment\n"
                                          "#include <string>\n#include \"../upper/use.hpp\"\n");
    write(plugin / "upper" / "use.hpp", "#pragma once\n#  include \"vesk_server_plugins/demo/lower/value.hpp\"\n");
    write(plugin / "top" / "route.cpp", "#include \"vesk_server_plugins/demo/upper/use.hpp\"\n");
    write(plugin / "plugin.cpp", "#include \"vesk_server_plugins/demo/top/route.hpp\"\n");

    expect_one_cycle(plugin, {"lower", "upper"},
                     "\n  lower -> upper: lower/value.hpp:4 includes ../upper/use.hpp"
                     "\n  upper -> lower: upper/use.hpp:2 includes vesk_server_plugins/demo/lower/value.hpp");
}

// A sub-folder that includes a root file which includes that sub-folder is a cycle: the
// router that registers the routes stands above them.
TEST(PluginLayers, ARootFileIncludedFromBelowMakesACycle) {
    vesk_test::TempDir dir;
    const fs::path plugin = dir.path() / "vesk_server_plugins" / "demo";
    write(plugin / "routes" / "group.hpp", "#pragma once\n#include \"vesk_server_plugins/demo/router.hpp\"\n");
    write(plugin / "router.hpp", "#pragma once\n#include \"vesk_server_plugins/demo/constant.hpp\"\n");
    write(plugin / "router.cpp", "#include \"vesk_server_plugins/demo/router.hpp\"\n"
                                 "#include \"vesk_server_plugins/demo/routes/group.hpp\"\n");
    write(plugin / "constant.hpp", "#pragma once\n");
    write(plugin / "helper" / "use.cpp", "#include \"vesk_server_plugins/demo/constant.hpp\"\n");

    expect_one_cycle(
        plugin, {"router (root file)", "routes"},
        "\n  router (root file) -> routes: router.cpp:2 includes vesk_server_plugins/demo/routes/group.hpp"
        "\n  routes -> router (root file): routes/group.hpp:2 includes vesk_server_plugins/demo/router.hpp");
}

}  // namespace plugin_layers_tests
