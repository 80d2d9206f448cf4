#include <iostream>
#include <memory>

#include "app/commands.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/cli/arguments.hpp"
#include "vesk_core/cli/store_options.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/acidev/factory.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"
#include "vesk_server_plugins/package.hpp"

namespace vesk_app {

// vesk routes [--plugin NAME] [--prefix PREFIX] [--data-dir DIR] [--config FILE]
// Prints the route catalogue as JSON: an object from plug-in name to that plug-in's
// route records (method, plug-in path, endpoint path, documentation, parameters,
// request body, response). Nothing is served and no store is opened: the plug-ins are
// built with the configuration and an in-process cache only, so --data-dir is taken
// like every command's and left unused. The tool hub's apps are asked for, and their
// tools waited for, as `vesk serve` would serve them.
int routes_command(const vesk_core::cli::Words& words) {
    const vesk_core::cli::Arguments arguments(words, vesk_core::cli::with_store_options({"plugin", "prefix"}), {});
    if (!arguments.positionals().empty()) throw vesk_core::cli::UsageError("routes takes no positional arguments");
    const auto only = arguments.option("plugin");
    const std::string prefix = arguments.option("prefix", "/connectors/");
    vesk_core::cli::data_dir_of(arguments);  // refused alike when empty

    auto config = std::make_shared<vesk_core::ConfigService>(vesk_core::cli::load_config(arguments));
    // The registration log lines go to standard error at warning level, so the JSON on
    // standard output stands alone.
    vesk_core::log::configure(config->get_string("VESK_LOG_LEVEL").value_or("warning"));

    vesk_server_plugins::initialize();
    vesk_core::plugin::PluginServices services;
    services.config = config;
    services.cache = vesk_core::cache::CacheService::in_memory();

    vesk_server_plugins::acidev::register_hub_plugins(config.get(), vesk_core::plugin::PluginRegistry::instance());
    std::vector<vesk_core::plugin::PluginClass> classes;
    for (auto& plugin_class : vesk_core::plugin::PluginRegistry::instance().classes()) {
        if (!only || plugin_class.info.name == *only) classes.push_back(std::move(plugin_class));
    }
    if (only && classes.empty()) {
        std::cerr << "vesk routes: no plug-in named " << *only << "\n";
        return 1;
    }

    vesk_core::http::HttpApplication app;
    vesk_server_plugins::handler::FastApiHttpHandler handler(app, prefix);
    const auto plugins = vesk_core::plugin::load_plugins(classes, services, {&handler});
    handler.wait_for_loads();  // the tool-hub plug-ins' tools belong in the catalogue

    vesk_core::Json catalogue = vesk_core::Json::object();
    for (const auto& plugin : plugins) catalogue[plugin->name()] = handler.get_plugin_routes(*plugin);
    std::cout << catalogue.dump(2) << std::endl;
    return 0;
}

}  // namespace vesk_app
