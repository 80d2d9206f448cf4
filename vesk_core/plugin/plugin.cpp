/*
 * Keeps plug-in classes in one locked registry and turns a list of them into live plug-ins.
 * Loading takes the classes as an argument and does not touch the registry, so handlers and
 * constructors run without its lock held. The plug-ins come back in the order of the classes.
 */
#include "vesk_core/plugin/plugin.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk_core::plugin {

Plugin::Plugin(const PluginContext& context)
    : info_(context.info), services_(context.services), injected_(context.injected) {}

Plugin::~Plugin() = default;

PluginRegistry& PluginRegistry::instance() {
    // Built on first use, so registrars in other source files can add to it during static
    // initialisation, whatever their order.
    static PluginRegistry registry;
    return registry;
}

void PluginRegistry::add(PluginClass plugin_class) {
    std::lock_guard lock(mutex_);
    // Checked under the same lock as the insertion, so two threads cannot both add one name.
    if (find_locked(plugin_class.info.name) != nullptr) {
        throw std::logic_error("Plug-in " + plugin_class.info.name + " is registered twice");
    }
    classes_.push_back(std::move(plugin_class));
}

std::vector<PluginClass> PluginRegistry::classes() const {
    std::lock_guard lock(mutex_);
    return {classes_.begin(), classes_.end()};
}

const PluginClass* PluginRegistry::find(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return find_locked(name);
}

// The caller must hold mutex_, which is not recursive. The pointer outlives the lock because
// push_back on a deque moves no element and nothing here removes one.
const PluginClass* PluginRegistry::find_locked(const std::string& name) const {
    const auto it = std::find_if(classes_.begin(), classes_.end(), [&](const PluginClass& c) { return c.info.name == name; });
    return it == classes_.end() ? nullptr : &*it;
}

std::vector<std::unique_ptr<Plugin>> load_plugins(const std::vector<PluginClass>& classes,
                                                  const PluginServices& services,
                                                  const std::vector<PluginHandler*>& handlers) {
    std::vector<std::unique_ptr<Plugin>> plugins;
    for (const auto& plugin_class : classes) {
        PluginContext context{plugin_class.info, services, {}};
        std::vector<PluginHandler*> accepting;
        for (auto* handler : handlers) {
            if (!handler->accepts(plugin_class.bound_handler)) continue;
            accepting.push_back(handler);
            for (const auto& [type, factory] : handler->create_injections()) {
                // The first handler's injection wins, so all handlers share one Router.
                context.injected.try_emplace(type, factory());
            }
        }
        // A class that no handler accepts is skipped without being constructed.
        if (accepting.empty()) continue;
        // Runs after the loop over all handlers, because the constructor copies the injections and
        // would miss later ones.
        auto plugin = plugin_class.make(context);
        for (auto* handler : accepting) handler->initialize_plugin(*plugin);
        plugins.push_back(std::move(plugin));
    }
    return plugins;
}

}  // namespace vesk_core::plugin
