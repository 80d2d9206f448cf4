#pragma once
// The plug-in base and the registry through which the host finds plug-in classes.
//
// A plug-in class declares, as static members, kName (connector name, URL segment,
// MCP server key, tool prefix), kVersion and kDescription (VESK_PLUGIN_IDENTITY at the
// end of this file declares the three in one line), and names the handler type
// its base is bound to with `using bound_handler = ...`. Its constructor takes the
// PluginContext and hands it to this base first, so every service and injection is in
// place before its own body runs.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "vesk_core/host_fwd.hpp"

namespace vesk_core::authentication {
class GetUserService;
}

namespace vesk_core::plugin {

// The host services every plug-in may use.
struct PluginServices {
    std::shared_ptr<ConfigService> config;
    std::shared_ptr<cache::CacheService> cache;
    std::shared_ptr<authentication::ClientAwareService> client_aware_service;
    std::shared_ptr<store::ThirdPartyIntegrationService> third_party_integration_service;
    std::shared_ptr<authentication::VerifyTokenService> verify_token_service;
    std::shared_ptr<authentication::GetUserService> get_user_service;
};

struct PluginInfo {
    std::string name;
    std::string version;
    std::string description;
};

// What a handler gives every plug-in bound to it: a factory per injected type (the
// HTTP handler gives a fresh Router).
using Injections = std::map<std::type_index, std::function<std::shared_ptr<void>()>>;

struct PluginContext {
    PluginInfo info;
    PluginServices services;
    std::map<std::type_index, std::shared_ptr<void>> injected;
};

class Plugin {
public:
    explicit Plugin(const PluginContext& context);
    virtual ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& name() const noexcept { return info_.name; }
    const std::string& version() const noexcept { return info_.version; }
    const std::string& description() const noexcept { return info_.description; }

    const PluginServices& services() const noexcept { return services_; }
    const std::shared_ptr<ConfigService>& config() const noexcept { return services_.config; }
    const std::shared_ptr<cache::CacheService>& cache() const noexcept { return services_.cache; }

    // The value injected for type T (for instance the Router), or null when no handler
    // injected one.
    template <class T>
    std::shared_ptr<T> injected() const {
        const auto it = injected_.find(std::type_index(typeid(T)));
        return it == injected_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

private:
    PluginInfo info_;
    PluginServices services_;
    std::map<std::type_index, std::shared_ptr<void>> injected_;
};

// A handler that publishes plug-ins (the HTTP handler, the MCP handler).
class PluginHandler {
public:
    virtual ~PluginHandler() = default;
    // Whether plug-ins bound to `bound_handler` are this handler's.
    virtual bool accepts(std::type_index bound_handler) const = 0;
    virtual Injections create_injections() = 0;
    virtual void initialize_plugin(Plugin& plugin) = 0;
};

struct PluginClass {
    PluginInfo info;
    std::type_index bound_handler;
    std::function<std::unique_ptr<Plugin>(const PluginContext&)> make;
};

// The one piece of process-wide mutable state: the plug-in classes, filled by static
// registrars at start-up and, for plug-in classes made at run time, by factories (the
// tool hub's, also while the server runs). Safe to use from any thread; a class found
// stays where it is while the registry lives.
class PluginRegistry {
public:
    static PluginRegistry& instance();
    void add(PluginClass plugin_class);
    std::vector<PluginClass> classes() const;
    const PluginClass* find(const std::string& name) const;

private:
    const PluginClass* find_locked(const std::string& name) const;

    mutable std::mutex mutex_;
    std::deque<PluginClass> classes_;
};

template <class T>
struct PluginRegistrar {
    PluginRegistrar() {
        PluginRegistry::instance().add(PluginClass{
            PluginInfo{std::string(T::kName), std::string(T::kVersion), std::string(T::kDescription)},
            std::type_index(typeid(typename T::bound_handler)),
            [](const PluginContext& context) -> std::unique_ptr<Plugin> { return std::make_unique<T>(context); }});
    }
};

// Builds every plug-in class: asks each accepting handler for its injections, constructs
// the plug-in, then lets each accepting handler initialise it.
std::vector<std::unique_ptr<Plugin>> load_plugins(const std::vector<PluginClass>& classes,
                                                  const PluginServices& services,
                                                  const std::vector<PluginHandler*>& handlers);

}  // namespace vesk_core::plugin

// Declares, inside a plug-in class, the three static members the registry reads.
#define VESK_PLUGIN_IDENTITY(NAME, VERSION, DESCRIPTION) \
    static constexpr const char* kName = NAME;           \
    static constexpr const char* kVersion = VERSION;     \
    static constexpr const char* kDescription = DESCRIPTION

#define VESK_PLUGIN_CONCAT_INNER(a, b) a##b
#define VESK_PLUGIN_CONCAT(a, b) VESK_PLUGIN_CONCAT_INNER(a, b)
// Registers a plug-in class with the host; put it in the class's source file.
#define VESK_REGISTER_PLUGIN(T) \
    static const ::vesk_core::plugin::PluginRegistrar<T> VESK_PLUGIN_CONCAT(vesk_plugin_registrar_, __LINE__){};
