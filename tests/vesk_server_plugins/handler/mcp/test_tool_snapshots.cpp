// The tool surface of every plug-in (names, descriptions, input schemas) is kept under
// tests/snapshots/mcp_tools/<plug-in>.json, so that a change of what agents see is a
// visible, reviewed change. VESK_UPDATE_SNAPSHOTS=1 rewrites the files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "fixture_plugin.hpp"
#include "support/plugin_surface.hpp"
#include "vesk_server_plugins/package.hpp"

using vesk_core::Json;
namespace plugin = vesk_core::plugin;

namespace {

const std::filesystem::path kSnapshotDir = std::filesystem::path(VESK_SOURCE_DIR) / "tests/snapshots/mcp_tools";

bool updating() {
    const char* flag = std::getenv("VESK_UPDATE_SNAPSHOTS");
    return flag != nullptr && std::string(flag) == "1";
}

// The tools of one plug-in as tools/list shows them; nullopt for a plug-in whose tools
// come from a remote server at run time (nothing fixed to keep).
std::optional<Json> tool_surface(const plugin::PluginClass& plugin_class) {
    auto surface = vesk_test::plugin_surface(plugin_class);
    if (!surface) return std::nullopt;
    return std::move(surface->tools);
}

void check_snapshot(const std::string& name, const Json& tools) {
    const auto path = kSnapshotDir / (name + ".json");
    const std::string text = tools.dump(2) + "\n";
    if (updating()) {
        std::filesystem::create_directories(kSnapshotDir);
        std::ofstream(path) << text;
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << "No tool snapshot for plug-in " << name << " at " << path
                           << "; run the test with VESK_UPDATE_SNAPSHOTS=1 and review the new file";
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(Json::parse(kept.str()), tools)
        << "The MCP tools of " << name << " changed; if that is intended, rerun with VESK_UPDATE_SNAPSHOTS=1 "
        << "and review the diff of " << path;
}

TEST(ToolSnapshots, EveryPluginsToolsMatchTheirSnapshot) {
    vesk_server_plugins::initialize();
    auto classes = plugin::PluginRegistry::instance().classes();
    classes.push_back(mcp_fixture::fixture_plugin_class());
    std::set<std::string> kept;
    for (const auto& plugin_class : classes) {
        SCOPED_TRACE(plugin_class.info.name);
        const auto tools = tool_surface(plugin_class);
        if (!tools) continue;
        check_snapshot(plugin_class.info.name, *tools);
        kept.insert(plugin_class.info.name + ".json");
    }
    // A snapshot without its plug-in would go on claiming a tool surface nobody serves.
    if (!std::filesystem::exists(kSnapshotDir)) return;
    for (const auto& entry : std::filesystem::directory_iterator(kSnapshotDir)) {
        const std::string file = entry.path().filename().string();
        if (kept.count(file) != 0) continue;
        if (updating()) {
            std::filesystem::remove(entry.path());
        } else {
            ADD_FAILURE() << "The snapshot " << entry.path() << " belongs to no plug-in with fixed tools; "
                          << "rerun with VESK_UPDATE_SNAPSHOTS=1 to remove it";
        }
    }
}

}  // namespace
