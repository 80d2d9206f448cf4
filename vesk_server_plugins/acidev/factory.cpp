/*
 * Lists the apps configured on the hub, turns each usable name into a plug-in class and puts the
 * classes into the registry. register_hub_plugins() drives it: generate_plugins() asks the hub
 * through AcidevClient, create_plugin_class() wraps each name, and names already taken are then
 * dropped. A hub that cannot be listed yields no classes instead of an exception.
 */
#include "vesk_server_plugins/acidev/factory.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <typeindex>

#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/acidev/client.hpp"
#include "vesk_server_plugins/acidev/plugin.hpp"
#include "vesk_server_plugins/acidev/settings.hpp"
#include "vesk_server_plugins/common/remote/tool_handler.hpp"
#include "vesk_server_plugins/handler/model/type_info.hpp"

namespace vesk_server_plugins::acidev {

AcidevPluginFactory::AcidevPluginFactory(const vesk_core::ConfigService* config) : config_(config) {}

std::string AcidevPluginFactory::plugin_class_name(const std::string& app_name) {
    return "Acidev" + handler::model::title_case(app_name) + "Plugin";
}

// The registered name and the hub's name differ in case: GOOGLE_CALENDAR is registered as
// google_calendar, while the plug-in is built with GOOGLE_CALENDAR. The lambda holds its own copy
// of the name because it runs after this call has returned.
vesk_core::plugin::PluginClass AcidevPluginFactory::create_plugin_class(const std::string& app_name) {
    std::string name = app_name;
    // Taken as unsigned char because tolower is undefined for negative char values, which bytes
    // outside ASCII can be.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return vesk_core::plugin::PluginClass{
        {name, AcidevServerPlugin::kVersion, AcidevServerPlugin::kDescription},
        std::type_index(typeid(AcidevServerPlugin::bound_handler)),
        [app_name](const vesk_core::plugin::PluginContext& context) -> std::unique_ptr<vesk_core::plugin::Plugin> {
            return std::make_unique<AcidevServerPlugin>(context, app_name);
        }};
}

std::vector<vesk_core::plugin::PluginClass> AcidevPluginFactory::generate_plugins() const {
    const std::string api_key = common::read(config_, settings::kApiKey);
    if (api_key.empty()) return {};
    // The classes are returned only once the whole listing has been read, so a failure on a later
    // page gives none rather than some of them.
    try {
        const AcidevClient aci(api_key, common::read(config_, settings::kBaseUrl), settings::list_timeout(config_));
        std::vector<vesk_core::plugin::PluginClass> classes;
        for (const auto& app_name : aci.list_app_configurations()) {
            // The name is the plug-in's URL segment, MCP mount and tool prefix.
            if (!common::remote::is_path_segment(app_name)) {
                vesk_core::log::root().warn("Skipping tool-hub app '{}': its name is no path segment of its own",
                                            app_name);
                continue;
            }
            classes.push_back(create_plugin_class(app_name));
        }
        return classes;
    } catch (const std::exception& error) {
        vesk_core::log::root().error("The tool hub's apps could not be listed: {}", vesk_core::log::log_text_of(error));
        return {};
    }
}

std::vector<std::string> register_hub_plugins(const vesk_core::ConfigService* config,
                                              vesk_core::plugin::PluginRegistry& registry) {
    std::vector<std::string> added;
    for (auto& plugin_class : AcidevPluginFactory(config).generate_plugins()) {
        // Copied, since plugin_class is moved into the registry before the name is added to the
        // result.
        const std::string name = plugin_class.info.name;
        // Looked up again for each class, so it also sees those added earlier in this loop: of
        // apps "Mail" and "MAIL", both named mail, the first listed is kept.
        if (registry.find(name) != nullptr) {
            vesk_core::log::root().error("Tool-hub plug-in {} is skipped: the name {} is taken by another plug-in",
                                         AcidevPluginFactory::plugin_class_name(name), name);
            continue;
        }
        registry.add(std::move(plugin_class));
        added.push_back(name);
    }
    return added;
}

}  // namespace vesk_server_plugins::acidev
