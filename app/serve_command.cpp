#include <mutex>
#include <optional>
#include <string>

#include "app/commands.hpp"
#include "app/plugin_handlers.hpp"
#include "vesk_core/cli/arguments.hpp"
#include "vesk_core/cli/serving_start.hpp"
#include "vesk_core/cli/store_options.hpp"
#include "vesk_core/host/services.hpp"
#include "vesk_core/host/start_files.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_core/http/signal_stop.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/memory/memory.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_core/tasks/make_task_app.hpp"
#include "vesk_server_plugins/acidev/factory.hpp"
#include "vesk_server_plugins/acidev/hub_listing_retry.hpp"
#include "vesk_server_plugins/package.hpp"

namespace vesk_app {

// vesk serve [--host H] [--port P] [--data-dir DIR] [--config FILE]
int serve_command(const vesk_core::cli::Words& words) {
    const vesk_core::cli::Arguments arguments(words, vesk_core::cli::with_store_options({"host", "port"}), {});
    const std::string host = arguments.option("host", "127.0.0.1");
    const int port = arguments.int_option("port", 8080, 0, 65535);
    const std::string data_dir = vesk_core::cli::data_dir_of(arguments);
    if (host.empty()) throw vesk_core::cli::UsageError("--host needs an address");

    auto config = std::make_shared<vesk_core::ConfigService>(vesk_core::cli::load_config(arguments));
    // Credentials handed to workers are sealed under a key found through the data folder,
    // the same way `vesk worker` finds it.
    config->set_override("VESK_DATA_DIR", data_dir);
    if (const auto level = config->get_string("VESK_LOG_LEVEL")) vesk_core::log::configure(*level);
    auto& log = vesk_core::log::root();

    // Before any thread exists, so the signals reach only the waiter. The lock keeps a
    // late signal from reaching the application while it is being torn down.
    std::mutex serving_mutex;
    vesk_core::http::HttpApplication* serving = nullptr;
    vesk_core::http::StopOnSignals stop_on_signals([&] {
        std::lock_guard lock(serving_mutex);
        if (serving) serving->stop();
    });

    // After the signal mask, so its thread never takes a signal.
    const vesk_core::memory::MemoryReturner memory_returner;
    // A refused start leaves the data folder as it found it: the settings are read and the
    // port is taken before anything is written there, and what a later refusal finds
    // written goes with it. Declared first, so the store is closed before that. The folder is
    // held from here to the end, so no command removes what this server made or opened.
    std::optional<vesk_core::host::StartFiles> start_files;
    if (vesk_core::cli::uses_data_folder(*config, true)) start_files.emplace(data_dir);
    // Filled after the port is taken, but declared before the application: they outlive
    // the background tasks it lets finish when it goes.
    std::optional<vesk_core::host::HostServices> host_services;
    std::shared_ptr<vesk_core::tasks::TaskApp> task_app;
    vesk_core::http::HttpApplication app(vesk_core::http::ServerSettings::from_config(*config));
    // Connections wait in the backlog until the application runs.
    const int bound = app.bind(host, port);
    // The running workers and the I/O threads are what allocate at once (one arena each
    // cost a GitHub call 6% CPU; four each, nothing measurable).
    vesk_core::cli::apply_serving_settings(app.settings(), app.settings().running_workers + app.settings().io_threads);
    vesk_core::http::log_server_budget(log, app.settings());

    const auto version = vesk_server_plugins::initialize();
    const auto store_to_make = vesk_core::cli::store_file_to_make(*config, data_dir);
    const auto& services = host_services.emplace(vesk_core::host::build_host_services(config, data_dir));
    if (store_to_make) log.info("{}", vesk_core::cli::store_made_notice(data_dir, *store_to_make));
    // A store outside the folder now holds a check sealed with the key found or made here:
    // that key file stays whatever comes next.
    if (start_files && !config->get_string("VESK_DATABASE_URL").value_or("").empty()) start_files->keep();
    // The task queue of the web process: it hands work to the workers, or runs it here
    // when none is up, with the same cache and configuration the plug-ins use.
    task_app = vesk_core::tasks::make_task_app(config, services.cache);

    // The tool hub's apps become plug-ins before the handlers make their MCP servers.
    auto& registry = vesk_core::plugin::PluginRegistry::instance();
    const auto hub_apps = vesk_server_plugins::acidev::register_hub_plugins(config.get(), registry);
    auto handlers = create_plugin_handlers(app, services);
    std::vector<vesk_core::plugin::PluginHandler*> handler_list;
    for (const auto& handler : handlers) handler_list.push_back(handler.get());
    const auto plugins = vesk_core::plugin::load_plugins(registry.classes(), services.plugin_services(), handler_list);
    // A hub that named no app now (down, slow, empty) is asked again while serving; its
    // apps are mounted when it answers. Declared after what it mounts into, so it stops first.
    LatePlugins late_plugins(handlers, services.plugin_services());
    std::optional<vesk_server_plugins::acidev::HubListingRetry> hub_retry;
    if (hub_apps.empty() && vesk_server_plugins::acidev::HubListingRetry::hub_configured(config.get())) {
        hub_retry.emplace(config.get(), registry, [&late_plugins](const auto& classes) { late_plugins.mount(classes); });
    }

    if (start_files) start_files->keep();
    {
        std::lock_guard lock(serving_mutex);
        serving = &app;
    }
    if (stop_on_signals.received() != 0) app.stop();  // a signal that came while starting
    log.info("vesk {} serving {} plug-in(s), {} endpoint(s) on http://{}:{} (data in {})", version, plugins.size(),
             app.endpoints().size(), host, bound, data_dir);
    app.run();
    {
        std::lock_guard lock(serving_mutex);
        serving = nullptr;
    }
    hub_retry.reset();
    stop_plugin_loads(handlers);  // no load may touch a plug-in that is gone
    log.info("Stopped.");
    return 0;
}

}  // namespace vesk_app
