#pragma once
// What one plug-in shows its callers, built in this process: the MCP tools as tools/list
// shows them, and its route catalogue records as `vesk routes` prints them, each with the
// name of the tool it is offered as (empty when it is no tool).
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/plugin/plugin.hpp"

namespace vesk_test {

struct PluginSurface {
    vesk_core::Json tools;                // tools/list's "tools"
    vesk_core::Json routes;               // the catalogue's records under /connectors/
    std::vector<std::string> route_tools; // per record of `routes`, its tool's name or ""
};

// Nothing for a plug-in whose routes come from a remote server at run time.
std::optional<PluginSurface> plugin_surface(const vesk_core::plugin::PluginClass& plugin_class);

}  // namespace vesk_test
