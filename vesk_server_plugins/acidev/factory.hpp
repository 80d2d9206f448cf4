#pragma once
// Makes one plug-in class per app configured on the ACI.dev tool hub: name the app name
// lower-cased, app_name as the hub gives it. Without ACIDEV_API_KEY it asks the hub
// nothing and makes none. A failed listing (ACIDEV_LIST_TIMEOUT_SECONDS bounds it) is
// logged with the hub's error and makes none.
#include <string>
#include <vector>

#include "vesk_core/host_fwd.hpp"
#include "vesk_core/plugin/plugin.hpp"

namespace vesk_server_plugins::acidev {

class AcidevPluginFactory {
public:
    explicit AcidevPluginFactory(const vesk_core::ConfigService* config);

    std::vector<vesk_core::plugin::PluginClass> generate_plugins() const;

    // "Acidev" + the app name title-cased + "Plugin" (GOOGLE_CALENDAR gives
    // AcidevGoogle_CalendarPlugin), the name log lines give a generated class.
    static std::string plugin_class_name(const std::string& app_name);
    static vesk_core::plugin::PluginClass create_plugin_class(const std::string& app_name);

private:
    const vesk_core::ConfigService* config_;
};

// Adds the hub's plug-in classes to the registry; a class whose name is taken (a
// built-in plug-in, or an earlier app) is skipped with an error rather than mounted over
// the other, whose records it would share. Gives the names added.
std::vector<std::string> register_hub_plugins(const vesk_core::ConfigService* config,
                                              vesk_core::plugin::PluginRegistry& registry);

}  // namespace vesk_server_plugins::acidev
