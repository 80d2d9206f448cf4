#pragma once
// The SQL plug-in on the real host services (SQLite store in a temporary folder,
// in-process cache), served over HTTP on loopback under /connectors/ and over MCP.
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/host/services.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"
#include "vesk_server_plugins/handler/mcp/mcp_fastapi_handler.hpp"
#include "vesk_server_plugins/sql/plugin.hpp"

namespace sql_test {

using vesk_core::Json;
namespace h = vesk_server_plugins::handler;

inline constexpr const char* kMasterKey = "sql-master-key";

struct Answer {
    int status = 0;
    Json body;
};

class SqlHost {
public:
    SqlHost() {
        ::setenv("VESK_WHITELISTED_KEYS", kMasterKey, 1);
        char pattern[] = "/tmp/vesk-sql-XXXXXX";
        data_dir = ::mkdtemp(pattern);
        config = std::make_shared<vesk_core::ConfigService>();
        config->set_override("VESK_SQL_CONNECT_TIMEOUT", "3");
        config->set_override("VESK_SQL_STATEMENT_TIMEOUT", "5");
        store = vesk_core::host::build_store_services(*config, data_dir);
        cache = vesk_core::cache::CacheService::in_memory();

        vesk_core::http::ServerSettings settings;
        settings.threads = 8;
        app = std::make_unique<vesk_core::http::HttpApplication>(settings);
        const auto schema = std::make_shared<h::auth::ApiKeyAuthenticationSchema>(store.verify_client_service);
        http = std::make_unique<h::FastApiHttpHandler>(*app, "/connectors/", schema);
        const std::vector<vesk_core::plugin::PluginClass> classes{
            *vesk_core::plugin::PluginRegistry::instance().find("sql")};
        generator.generate_fastmcp(classes);
        mcp = std::make_unique<h::mcp::McpFastApiHandler>(*app, generator.mcps(), "/connectors/", schema);
        const vesk_core::plugin::PluginServices services{config,
                                                         cache,
                                                         store.client_aware_service,
                                                         store.third_party_integration_service,
                                                         store.verify_token_service,
                                                         store.get_user_service};
        plugins = vesk_core::plugin::load_plugins(classes, services, {http.get(), mcp.get()});
        lifespan.emplace(generator.lifespan());
        port = app->start("127.0.0.1", 0);

        key = store.client_aware_service->create_client("reader", true).api_key;
        const auto issued = store.get_user_service->issue_token(key, "alice@example.com", std::nullopt);
        token = issued.token;
        blind_key = store.client_aware_service->create_client("blind", false).api_key;
        blind_token = store.get_user_service->issue_token(blind_key, "alice@example.com", std::nullopt).token;
    }

    ~SqlHost() {
        app->stop();
        lifespan.reset();
        ::unsetenv("VESK_WHITELISTED_KEYS");
        std::filesystem::remove_all(data_dir);
    }

    vesk_server_plugins::sql::SqlApiPlugin& plugin() {
        return static_cast<vesk_server_plugins::sql::SqlApiPlugin&>(*plugins.at(0));
    }

    httplib::Headers user(std::optional<std::string> account = std::nullopt) const {
        httplib::Headers headers{{"X-Api-Key", key}, {"Authorization", "Bearer " + token}};
        if (account) headers.emplace("x-vesk-integration", *account);
        return headers;
    }
    httplib::Headers blind_user() const { return {{"X-Api-Key", blind_key}, {"Authorization", "Bearer " + blind_token}}; }
    static httplib::Headers master() { return {{"X-Api-Key", kMasterKey}}; }

    Answer call(const std::string& method, const std::string& path, const httplib::Headers& headers,
                const Json& body = Json::object()) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        httplib::Result result = method == "POST"     ? client.Post(path.c_str(), headers, body.dump(), "application/json")
                                 : method == "DELETE" ? client.Delete(path.c_str(), headers)
                                                      : client.Get(path.c_str(), headers);
        Answer answer;
        if (!result) return answer;
        answer.status = result->status;
        answer.body = Json::parse(result->body, nullptr, false);
        return answer;
    }

    Answer register_database(const Json& configuration, const httplib::Headers& headers) {
        return call("POST", "/connectors/sql/integrations", headers,
                    Json{{"auth_type", "custom"}, {"configuration", configuration}});
    }

    Answer query(const Json& body, const httplib::Headers& headers) {
        return call("POST", "/connectors/sql/query", headers, body);
    }

    // One MCP tools/call; the JSON-RPC result.
    Json mcp_call(const std::string& tool, const Json& arguments, const std::string& api_key) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        const Json message{{"jsonrpc", "2.0"},
                           {"id", 1},
                           {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", arguments}}}};
        const httplib::Headers headers{{"X-Api-Key", api_key}, {"Accept", "application/json, text/event-stream"}};
        const auto result = client.Post("/sql/mcp", headers, message.dump(), "application/json");
        if (!result) return nullptr;
        return Json::parse(result->body, nullptr, false).value("result", Json());
    }

    std::string data_dir;
    std::shared_ptr<vesk_core::ConfigService> config;
    vesk_core::host::StoreServices store;
    std::shared_ptr<vesk_core::cache::CacheService> cache;
    std::unique_ptr<vesk_core::http::HttpApplication> app;
    std::unique_ptr<h::FastApiHttpHandler> http;
    h::mcp::McpGenerator generator;
    std::unique_ptr<h::mcp::McpFastApiHandler> mcp;
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins;
    std::optional<h::mcp::McpLifespan> lifespan;
    int port = 0;
    std::string key, token, blind_key, blind_token;
};

}  // namespace sql_test
