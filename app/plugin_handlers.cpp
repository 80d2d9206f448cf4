#include "app/plugin_handlers.hpp"

namespace vesk_app {

PluginHandlers create_plugin_handlers(vesk_core::http::HttpApplication&, const vesk_core::host::HostServices&) {
    return {};
}

}  // namespace vesk_app
