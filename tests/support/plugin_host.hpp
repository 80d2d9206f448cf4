#pragma once
// Plug-ins on the real host services (SQLite store in a temporary folder, in-process
// cache), served over HTTP on loopback under /connectors/ and over MCP at /<plug-in>/mcp,
// with one client and one end user ready to call them.
//
// A test host of one plug-in family wraps it: it names its plug-ins, its master keys and
// the settings they need before they are built, then adds its own helpers.
#include <httplib.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host/services.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"
#include "vesk_server_plugins/handler/mcp/mcp_fastapi_handler.hpp"

namespace vesk_test {

struct HostAnswer {
    int status = 0;  // 0 when no answer came
    vesk_core::Json body;  // discarded (not JSON) when the body is not JSON
    std::string location;
};

struct PluginHostOptions {
    // Registered plug-in names, loaded in this order.
    std::vector<std::string> plugins;
    // VESK_WHITELISTED_KEYS while the host lives (unset again afterwards).
    std::string whitelisted_keys;
    // Configuration set before the plug-ins are built.
    std::map<std::string, std::string> settings;
    // Classes made at run time (not in the registry), loaded after the named ones.
    std::vector<vesk_core::plugin::PluginClass> classes;
    // The plug-ins' cache; none: an in-process one. A test with worker processes gives one
    // on Redis, which the workers share.
    std::shared_ptr<vesk_core::cache::CacheService> cache;
};

// A client API key with a bearer token of one end user.
struct HostCaller {
    std::string key;
    std::string token;
    std::string client_id;
    std::string user_id;

    // "X-Api-Key" and "Authorization", and "x-vesk-integration" when an account is named.
    httplib::Headers headers(const std::optional<std::string>& account = std::nullopt) const;
};

class PluginTestHost {
public:
    explicit PluginTestHost(const PluginHostOptions& options);
    ~PluginTestHost();
    PluginTestHost(const PluginTestHost&) = delete;
    PluginTestHost& operator=(const PluginTestHost&) = delete;

    // http://127.0.0.1:<port>
    std::string base_url() const;
    // A new client (allowed to read integrations or not) and a token of `email` for it.
    HostCaller new_caller(const std::string& client_name, bool can_get_integrations,
                          const std::string& email = "alice@example.com");
    // The caller made at construction: client "reader", which may read integrations.
    httplib::Headers user(const std::optional<std::string>& account = std::nullopt) const {
        return caller.headers(account);
    }

    // The query of an address as sent, in order, each pair form-decoded.
    static std::vector<std::pair<std::string, std::string>> query_pairs(const std::string& url) {
        std::vector<std::pair<std::string, std::string>> out;
        const std::string query = url.substr(url.find('?') + 1);
        std::size_t start = 0;
        while (start <= query.size()) {
            const auto end = std::min(query.find('&', start), query.size());
            const std::string pair = query.substr(start, end - start);
            const auto equals = pair.find('=');
            out.emplace_back(httplib::detail::decode_url(pair.substr(0, equals), true),
                             httplib::detail::decode_url(pair.substr(equals + 1), true));
            start = end + 1;
        }
        return out;
    }
    static std::string query_value(const std::string& url, const std::string& name) {
        for (const auto& [key, value] : query_pairs(url)) {
            if (key == name) return value;
        }
        return {};
    }

    HostAnswer call(const std::string& method, const std::string& path, const httplib::Headers& headers,
                    const vesk_core::Json& body = vesk_core::Json::object());
    static HostAnswer answer_of(const httplib::Result& result);
    // One MCP tools/call on /<plugin>/mcp; the JSON-RPC result (null when none came).
    // With `bearer`, the call is the end user's.
    vesk_core::Json mcp_call(const std::string& plugin, const std::string& tool, const vesk_core::Json& arguments,
                             const std::string& api_key, const std::optional<std::string>& bearer = std::nullopt);

    vesk_core::plugin::Plugin& plugin(const std::string& name);
    // Waits until the tools of remote plug-ins have loaded on both handlers.
    void wait_for_loads();
    template <class T>
    T& plugin_as(const std::string& name) {
        return static_cast<T&>(plugin(name));
    }

    std::string data_dir;
    std::shared_ptr<vesk_core::ConfigService> config;
    vesk_core::host::StoreServices store;
    std::shared_ptr<vesk_core::cache::CacheService> cache;
    std::unique_ptr<vesk_core::http::HttpApplication> app;
    std::unique_ptr<vesk_server_plugins::handler::FastApiHttpHandler> http;
    vesk_server_plugins::handler::mcp::McpGenerator generator;
    std::unique_ptr<vesk_server_plugins::handler::mcp::McpFastApiHandler> mcp;
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins;
    std::optional<vesk_server_plugins::handler::mcp::McpLifespan> lifespan;
    int port = 0;
    HostCaller caller;
    // The same as `caller`, under the names the tests use.
    std::string key, token, client_id, user_id;
};

}  // namespace vesk_test
