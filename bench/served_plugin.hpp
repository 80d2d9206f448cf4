#pragma once
// One registered plug-in served on loopback through the real host layers (SQLite store in
// a temporary folder, an in-memory cache unless one is given, API-key check), for the
// benchmarks that call a plug-in over HTTP (and, when asked, its MCP tools at
// /<plug-in>/mcp) against a fake service or a local database.
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/cli/serving_start.hpp"
#include "vesk_core/host/services.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"
#include "vesk_server_plugins/handler/mcp/mcp_fastapi_handler.hpp"

namespace vesk_bench {

// A client of the server and a user of it, as the routes see them.
struct BenchUser {
    std::string client_id;
    std::string user_id;
    httplib::Headers headers;  // X-Api-Key and the user's bearer token
    std::string mcp_key;       // "key:token", the X-Api-Key of an MCP caller acting as the user
};

// Stores `user`'s account `identifier` of `connector` as its consent would have left it.
inline void link_account(const vesk_core::host::StoreServices& store, const BenchUser& user,
                         const std::string& connector, const std::string& identifier, std::string auth_string,
                         std::vector<std::string> auth_scopes) {
    vesk_core::store::ThirdPartyIntegrationAuth record;
    record.client_id = user.client_id;
    record.user_id = user.user_id;
    record.connector = connector;
    record.user_identifier = identifier;
    record.auth_string = std::move(auth_string);
    record.auth_scopes = std::move(auth_scopes);
    store.third_party_integration_service->create_integration(record);
}

enum class Transports { http, http_and_mcp };

class ServedPlugin {
public:
    // `cache`: the one the plug-in's routes use (a Redis cache shared with workers), or
    // null for an in-memory one.
    ServedPlugin(const std::string& plugin, const std::map<std::string, std::string>& settings,
                 Transports transports = Transports::http,
                 std::shared_ptr<vesk_core::cache::CacheService> cache = nullptr) {
        char pattern[] = "/tmp/vesk-bench-plugin-XXXXXX";
        data_dir_ = ::mkdtemp(pattern);
        config_ = std::make_shared<vesk_core::ConfigService>();
        for (const auto& [key, value] : settings) config_->set_override(key, value);
        store_ = vesk_core::host::build_store_services(*config_, data_dir_);
        app_ = std::make_unique<vesk_core::http::HttpApplication>(vesk_core::http::ServerSettings::from_config(*config_));
        // As `vesk serve` starts, so that the allocator runs as it does there.
        vesk_core::cli::apply_serving_settings(app_->settings(), app_->settings().running_workers + app_->settings().io_threads);
        const auto schema =
            std::make_shared<vesk_server_plugins::handler::auth::ApiKeyAuthenticationSchema>(store_.verify_client_service);
        const std::vector<vesk_core::plugin::PluginClass> classes{
            *vesk_core::plugin::PluginRegistry::instance().find(plugin)};
        http_ = std::make_unique<vesk_server_plugins::handler::FastApiHttpHandler>(*app_, "/connectors/", schema);
        const auto services = vesk_core::host::plugin_services(
            config_, cache ? std::move(cache) : vesk_core::cache::CacheService::in_memory(), store_);
        std::vector<vesk_core::plugin::PluginHandler*> handlers{http_.get()};
        if (transports == Transports::http_and_mcp) {
            generator_.generate_fastmcp(classes);
            mcp_ = std::make_unique<vesk_server_plugins::handler::mcp::McpFastApiHandler>(*app_, generator_.mcps(),
                                                                                          "/connectors/", schema);
            handlers.push_back(mcp_.get());
        }
        plugins_ = vesk_core::plugin::load_plugins(classes, services, handlers);
        if (mcp_) lifespan_.emplace(generator_.lifespan());
        port_ = app_->start("127.0.0.1", 0);
    }
    ~ServedPlugin() {
        app_->stop();
        lifespan_.reset();
        plugins_.clear();
        std::filesystem::remove_all(data_dir_);
    }
    ServedPlugin(const ServedPlugin&) = delete;
    ServedPlugin& operator=(const ServedPlugin&) = delete;

    int port() const noexcept { return port_; }
    const vesk_core::host::StoreServices& store() const noexcept { return store_; }

    // A new client of the server with one signed-in user.
    BenchUser new_user(const std::string& email) const {
        const auto client = store_.client_aware_service->create_client("bench", false);
        const auto issued = store_.get_user_service->issue_token(client.api_key, email, std::nullopt);
        return BenchUser{store_.client_aware_service->get_client_by_api_key(client.api_key)->id, issued.user.id,
                         {{"X-Api-Key", client.api_key}, {"Authorization", "Bearer " + issued.token}},
                         client.api_key + ":" + issued.token};
    }

    // One client per caller of a burst, reading for up to 30 s.
    std::vector<std::unique_ptr<httplib::Client>> clients(int count) const {
        std::vector<std::unique_ptr<httplib::Client>> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(std::make_unique<httplib::Client>("127.0.0.1", port_));
            out.back()->set_read_timeout(30, 0);
        }
        return out;
    }

private:
    std::string data_dir_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    vesk_core::host::StoreServices store_;
    std::unique_ptr<vesk_core::http::HttpApplication> app_;
    std::unique_ptr<vesk_server_plugins::handler::FastApiHttpHandler> http_;
    vesk_server_plugins::handler::mcp::McpGenerator generator_;
    std::unique_ptr<vesk_server_plugins::handler::mcp::McpFastApiHandler> mcp_;
    std::optional<vesk_server_plugins::handler::mcp::McpLifespan> lifespan_;
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins_;
    int port_ = 0;
};

}  // namespace vesk_bench
