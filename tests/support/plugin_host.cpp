#include "support/plugin_host.hpp"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "vesk_core/redaction/configured_secrets.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"

namespace vesk_test {

namespace h = vesk_server_plugins::handler;
using vesk_core::Json;

httplib::Headers HostCaller::headers(const std::optional<std::string>& account) const {
    httplib::Headers out{{"X-Api-Key", key}, {"Authorization", "Bearer " + token}};
    if (account) out.emplace("x-vesk-integration", *account);
    return out;
}

PluginTestHost::PluginTestHost(const PluginHostOptions& options) {
    ::setenv("VESK_WHITELISTED_KEYS", options.whitelisted_keys.c_str(), 1);
    char pattern[] = "/tmp/vesk-plugin-host-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("No temporary folder for the test host");
    data_dir = pattern;
    config = std::make_shared<vesk_core::ConfigService>();
    for (const auto& [name, value] : options.settings) config->set_override(name, value);
    // As a command does at its start (cli::load_config).
    vesk_core::redaction::install_configured_secrets(*config);
    store = vesk_core::host::build_store_services(*config, data_dir);
    cache = options.cache ? options.cache : vesk_core::cache::CacheService::in_memory();

    vesk_core::http::ServerSettings settings;
    settings.threads = 8;
    // The body limit follows VESK_MAX_BODY_BYTES as the server's does.
    // The body limit and the call budget follow their settings as the server's do.
    const auto configured = vesk_core::http::ServerSettings::from_config(*config);
    settings.max_body_bytes = configured.max_body_bytes;
    settings.call_limits = configured.call_limits;
    app = std::make_unique<vesk_core::http::HttpApplication>(settings);
    const auto schema = std::make_shared<h::auth::ApiKeyAuthenticationSchema>(store.verify_client_service);
    http = std::make_unique<h::FastApiHttpHandler>(*app, "/connectors/", schema);
    std::vector<vesk_core::plugin::PluginClass> classes;
    for (const auto& name : options.plugins) {
        const auto found = vesk_core::plugin::PluginRegistry::instance().find(name);
        if (!found) throw std::invalid_argument("No plug-in is registered as " + name);
        classes.push_back(*found);
    }
    classes.insert(classes.end(), options.classes.begin(), options.classes.end());
    generator.generate_fastmcp(classes);
    mcp = std::make_unique<h::mcp::McpFastApiHandler>(*app, generator.mcps(), "/connectors/", schema);
    const auto services = vesk_core::host::plugin_services(config, cache, store);
    plugins = vesk_core::plugin::load_plugins(classes, services, {http.get(), mcp.get()});
    lifespan.emplace(generator.lifespan());
    port = app->start("127.0.0.1", 0);

    caller = new_caller("reader", true);
    key = caller.key;
    token = caller.token;
    client_id = caller.client_id;
    user_id = caller.user_id;
}

PluginTestHost::~PluginTestHost() {
    app->stop();
    lifespan.reset();
    ::unsetenv("VESK_WHITELISTED_KEYS");
    std::error_code ignored;
    std::filesystem::remove_all(data_dir, ignored);
}

void PluginTestHost::wait_for_loads() {
    http->wait_for_loads();
    mcp->wait_for_loads();
}

std::string PluginTestHost::base_url() const { return "http://127.0.0.1:" + std::to_string(port); }

HostCaller PluginTestHost::new_caller(const std::string& client_name, bool can_get_integrations,
                                      const std::string& email) {
    HostCaller out;
    out.key = store.client_aware_service->create_client(client_name, can_get_integrations).api_key;
    const auto issued = store.get_user_service->issue_token(out.key, email, std::nullopt);
    out.token = issued.token;
    out.user_id = issued.user.id;
    out.client_id = store.client_aware_service->get_client_by_api_key(out.key)->id;
    return out;
}

HostAnswer PluginTestHost::answer_of(const httplib::Result& result) {
    HostAnswer answer;
    if (!result) return answer;
    answer.status = result->status;
    answer.location = result->get_header_value("Location");
    answer.body = Json::parse(result->body, nullptr, false);
    return answer;
}

namespace {

// Long enough for a walk to a page cap (10,000 calls to a fake) on a loaded 2-core machine
// under the sanitizers: a test that gives up first would read as the server's failure.
constexpr time_t kCallReadTimeoutSeconds = 180;

}  // namespace

HostAnswer PluginTestHost::call(const std::string& method, const std::string& path, const httplib::Headers& headers,
                                const Json& body) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(kCallReadTimeoutSeconds, 0);
    if (method == "POST") return answer_of(client.Post(path.c_str(), headers, body.dump(), "application/json"));
    if (method == "DELETE") return answer_of(client.Delete(path.c_str(), headers));
    return answer_of(client.Get(path.c_str(), headers));
}

Json PluginTestHost::mcp_call(const std::string& plugin, const std::string& tool, const Json& arguments,
                              const std::string& api_key,
                                         const std::optional<std::string>& bearer) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(kCallReadTimeoutSeconds, 0);
    const Json message{{"jsonrpc", "2.0"},
                       {"id", 1},
                       {"method", "tools/call"},
                       {"params", {{"name", tool}, {"arguments", arguments}}}};
    httplib::Headers headers{{"X-Api-Key", api_key}, {"Accept", "application/json, text/event-stream"}};
    if (bearer) headers.emplace("Authorization", "Bearer " + *bearer);
    const auto result = client.Post(("/" + plugin + "/mcp").c_str(), headers, message.dump(), "application/json");
    if (!result) return nullptr;
    // Not value("result", Json()): with a JSON default it can hand back the destroyed
    // temporary when the answer has no result (a JSON-RPC error).
    const Json answer = Json::parse(result->body, nullptr, false);
    const auto found = answer.is_object() ? answer.find("result") : answer.end();
    return found != answer.end() ? *found : Json();
}

vesk_core::plugin::Plugin& PluginTestHost::plugin(const std::string& name) {
    for (const auto& loaded : plugins) {
        if (loaded->name() == name) return *loaded;
    }
    throw std::invalid_argument("The test host has no plug-in " + name);
}

}  // namespace vesk_test
