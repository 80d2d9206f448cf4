#pragma once
// The Google plug-ins on the real host services (SQLite store in a temporary folder,
// in-process cache), served over HTTP on loopback under /connectors/ and over MCP,
// against the fake Google server.
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/google_server.hpp"
#include "vesk_core/host/services.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/google/plugin.hpp"
#include "vesk_server_plugins/google_admin/plugin.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"
#include "vesk_server_plugins/handler/mcp/mcp_fastapi_handler.hpp"

namespace google_test {

using vesk_core::Json;
namespace h = vesk_server_plugins::handler;

inline constexpr const char* kMasterKey = "google-master-key";
inline constexpr const char* kCallback = "https://app.example/linked";

struct Answer {
    int status = 0;
    Json body;
    std::string location;
};

class GoogleHost {
public:
    GoogleHost() {
        ::setenv("VESK_WHITELISTED_KEYS", (std::string(" ") + kMasterKey + " ,").c_str(), 1);
        char pattern[] = "/tmp/vesk-google-XXXXXX";
        data_dir = ::mkdtemp(pattern);
        config = std::make_shared<vesk_core::ConfigService>();
        for (const auto& [key, value] : google.settings()) config->set_override(key, value);
        store = vesk_core::host::build_store_services(*config, data_dir);
        cache = vesk_core::cache::CacheService::in_memory();

        vesk_core::http::ServerSettings settings;
        settings.threads = 8;
        app = std::make_unique<vesk_core::http::HttpApplication>(settings);
        const auto schema = std::make_shared<h::auth::ApiKeyAuthenticationSchema>(store.verify_client_service);
        http = std::make_unique<h::FastApiHttpHandler>(*app, "/connectors/", schema);
        const std::vector<vesk_core::plugin::PluginClass> classes{
            *vesk_core::plugin::PluginRegistry::instance().find("google"),
            *vesk_core::plugin::PluginRegistry::instance().find("google_admin")};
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
        config->set_override("VESK_API_URL", "http://127.0.0.1:" + std::to_string(port));

        key = store.client_aware_service->create_client("reader", true).api_key;
        const auto issued = store.get_user_service->issue_token(key, "alice@example.com", std::nullopt);
        user_id = issued.user.id;
        token = issued.token;
        client_id = store.client_aware_service->get_client_by_api_key(key)->id;
        google.add_account(Json{{"id", "1001"},
                                {"email", "ada@example.com"},
                                {"verified_email", true},
                                {"name", "Ada Lovelace"},
                                {"givenName", "Ada"}});
        google.add_account(Json{{"id", "1002"}, {"email", "grace@example.com"}, {"verified_email", true}});
    }

    ~GoogleHost() {
        app->stop();
        lifespan.reset();
        ::unsetenv("VESK_WHITELISTED_KEYS");
        std::filesystem::remove_all(data_dir);
    }

    vesk_server_plugins::google::GoogleApiPlugin& google_plugin() {
        return static_cast<vesk_server_plugins::google::GoogleApiPlugin&>(*plugins.at(0));
    }

    httplib::Headers user(std::optional<std::string> account = std::nullopt) const {
        httplib::Headers headers{{"X-Api-Key", key}, {"Authorization", "Bearer " + token}};
        if (account) headers.emplace("x-vesk-integration", *account);
        return headers;
    }
    static httplib::Headers master() { return {{"X-Api-Key", kMasterKey}}; }

    static Answer answer_of(const httplib::Result& result) {
        Answer answer;
        if (!result) return answer;
        answer.status = result->status;
        answer.location = result->get_header_value("Location");
        answer.body = Json::parse(result->body, nullptr, false);
        return answer;
    }

    Answer call(const std::string& method, const std::string& path, const httplib::Headers& headers,
                const Json& body = Json::object()) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        if (method == "POST") return answer_of(client.Post(path.c_str(), headers, body.dump(), "application/json"));
        if (method == "DELETE") return answer_of(client.Delete(path.c_str(), headers));
        return answer_of(client.Get(path.c_str(), headers));
    }

    // The query parameters of an address, decoded.
    static std::map<std::string, std::string> query_of(const std::string& url) {
        httplib::Params params;
        httplib::detail::parse_query_text(url.substr(url.find('?') + 1), params);
        return {params.begin(), params.end()};
    }

    std::string redirect_uri(const std::string& plugin = "google") const {
        return "http://127.0.0.1:" + std::to_string(port) + "/connectors/" + plugin + "/success-authorize-callback";
    }

    // POST /integrations, then the consent of `email` at Google, then the browser's
    // arrival at our callback route; that route's answer.
    Answer link(const std::string& email, bool with_refresh_token = true) {
        const auto started = call("POST", "/connectors/google/integrations", user(), Json{{"callback_url", kCallback}});
        const std::string url = started.body["data"]["url"].get<std::string>();
        const auto query = query_of(url);
        const std::string code = google.issue_code(email, query.at("redirect_uri"), with_refresh_token);
        return arrive({{"state", query.at("state")}, {"code", code}, {"scope", "openid email"}});
    }
    Answer arrive(const std::vector<std::pair<std::string, std::string>>& query, const std::string& plugin = "google") {
        httplib::Client browser("127.0.0.1", port);
        const auto path =
            vesk_core::http_client::with_query("/connectors/" + plugin + "/success-authorize-callback", query);
        return answer_of(browser.Get(path.c_str()));
    }

    std::optional<vesk_core::store::ThirdPartyIntegrationAuth> stored(const std::string& email,
                                                                      const std::string& connector = "google") const {
        return store.third_party_integration_service->get_integration(client_id, user_id, connector, email);
    }

    // One MCP tools/call; the JSON-RPC result.
    Json mcp_call(const std::string& plugin, const std::string& tool, const Json& arguments, const std::string& api_key) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        const Json message{{"jsonrpc", "2.0"},
                           {"id", 1},
                           {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", arguments}}}};
        const httplib::Headers headers{{"X-Api-Key", api_key}, {"Accept", "application/json, text/event-stream"}};
        const auto result = client.Post(("/" + plugin + "/mcp").c_str(), headers, message.dump(), "application/json");
        if (!result) return nullptr;
        return Json::parse(result->body, nullptr, false).value("result", Json());
    }

    vesk_test::FakeGoogleServer google;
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
    std::string key, user_id, token, client_id;
};

}  // namespace google_test
