// Linking, selecting, reading and removing hub accounts; the factory, and a hub asked again.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "acidev_host.hpp"
#include "vesk_server_plugins/acidev/hub_listing_retry.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/acidev/client.hpp"
#include "vesk_server_plugins/acidev/linked_id.hpp"

namespace acidev_test {
namespace {

std::vector<vesk_core::store::ThirdPartyIntegrationAuth> records(AcidevHost& host, const std::string& connector) {
    return host.store.third_party_integration_service->get_integrations(host.client_id, host.user_id, connector);
}

TEST(AcidevIntegrations, OAuth2LinkStoresTheTokenAsJsonAndReadsWithoutIt) {
    AcidevHost host;
    const auto arrived = host.link_github(host.user());
    EXPECT_EQ(arrived.status, 307);
    EXPECT_EQ(arrived.location, kCallback);
    const auto stored = records(host, "github");
    ASSERT_EQ(stored.size(), 1u);
    const Json auth = Json::parse(stored[0].auth_string);
    EXPECT_TRUE(auth["access_token"].get<std::string>().rfind("token-", 0) == 0);
    // "<identifier>-<4 capitals>"
    const std::string& identifier = stored[0].user_identifier;
    const std::string suffix = identifier.substr(identifier.rfind('-') + 1);
    EXPECT_EQ(suffix.size(), 4u);
    EXPECT_TRUE(std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));

    const auto read = host.call("GET", "/connectors/github/integrations/" + identifier, host.user());
    EXPECT_EQ(read.body["data"]["user_identifier"], identifier);
    EXPECT_FALSE(read.body["data"].contains("auth_string"));
    const auto missing = host.call("GET", "/connectors/github/integrations/nobody-AAAA", host.user());
    EXPECT_EQ(missing.body["data"], (Json{{"success", false}, {"error", "No Integration Found"}}));
    const auto select = host.call("POST", "/connectors/github/integrations/nobody-AAAA", host.user());
    EXPECT_EQ(select.body["data"]["success"], false);
    EXPECT_EQ(select.body["data"]["error"],
              "Integration does not exist: No nobody-AAAA account found on github. Please integrate first.");
    EXPECT_EQ(host.call("POST", "/connectors/github/integrations/" + identifier, host.user()).body["data"],
              (Json{{"success", true}}));
}

TEST(AcidevIntegrations, NoAuthAppsLinkAtOnceAndTheExistenceCheckLinksThem) {
    AcidevHost host;
    const auto linked = host.call("POST", "/connectors/notes/integrations", host.user(), Json{{"callback_url", kCallback}});
    EXPECT_EQ(linked.body["data"], (Json{{"url", {{"success", true}, {"message", "App linked successfully"}}}}));
    ASSERT_EQ(records(host, "notes").size(), 1u);
    EXPECT_EQ(records(host, "notes")[0].auth_string, "");

    const auto other = host.new_caller("other", false, "other@example.com");
    const auto exists = host.call("GET", "/connectors/notes/integration-exists", other.headers());
    EXPECT_EQ(exists.body["data"], (Json{{"has_integration", true}}));
    EXPECT_EQ(host.hub.linked_accounts().size(), 2u);
    // An OAuth2 app is not linked by the check.
    EXPECT_EQ(host.call("GET", "/connectors/github/integration-exists", other.headers()).body["data"],
              (Json{{"has_integration", false}}));
}

TEST(AcidevIntegrations, RefusalsCarryTheirStatusAndText) {
    AcidevHost host;
    const auto custom = host.call("POST", "/connectors/github/integrations", host.user(),
                                  Json{{"auth_type", "custom"}, {"configuration", Json::object()}});
    EXPECT_EQ(custom.status, 501);
    EXPECT_EQ(custom.body["detail"], "Custom configuration not supported by this plugin");
    host.hub.fail_all(503, "hub down");
    const auto refused = host.call("POST", "/connectors/github/integrations", host.user(), Json{{"callback_url", kCallback}});
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body["detail"], "This plugin does not support app integration yet.");
    EXPECT_EQ(refused.body.dump().find(vesk_test::FakeAcidevServer::kApiKey), std::string::npos);
}

TEST(AcidevIntegrations, RemovalDeletesBothSidesAndAStaleRecordGoesOnUse) {
    AcidevHost host;
    ASSERT_EQ(host.link_github(host.user()).status, 307);
    const std::string identifier = records(host, "github")[0].user_identifier;
    // The hub's failure does not keep the record.
    host.hub.fail_deletes(true);
    EXPECT_EQ(host.call("DELETE", "/connectors/github/integrations/" + identifier, host.user()).body["data"],
              (Json{{"success", true}}));
    EXPECT_TRUE(records(host, "github").empty());
    host.hub.fail_deletes(false);

    ASSERT_EQ(host.link_github(host.user()).status, 307);
    ASSERT_EQ(host.hub.linked_accounts().size(), 2u);
    const std::string second = records(host, "github")[0].user_identifier;
    EXPECT_EQ(host.call("DELETE", "/connectors/github/integrations/" + second, host.user()).body["data"]["success"], true);
    EXPECT_EQ(host.hub.linked_accounts().size(), 1u);  // the first, whose deletion failed

    ASSERT_EQ(host.link_github(host.user()).status, 307);
    for (const auto& account : host.hub.linked_accounts()) host.hub.drop_linked_account(account["id"]);
    EXPECT_EQ(host.call("POST", "/connectors/github/list_repos", host.user(), Json::object()).status, 404);
    EXPECT_TRUE(records(host, "github").empty());
}

TEST(AcidevIntegrations, LinkedIdsKeepTheUserIdentifierBeforeTheLastHyphen) {
    using namespace vesk_server_plugins::acidev;
    const std::string linked = construct_user_linked_id("j-doe-ABCD", "1a2b3c4d-0000-4000-8000-000000000000");
    EXPECT_EQ(linked, "j-doe-ABCD-1a2b3c4d");
    EXPECT_EQ(user_identifier_of(linked), "j-doe-ABCD");
    EXPECT_EQ(user_identifier_of("plain"), "plain");
}

TEST(AcidevFactory, OneClassPerConfiguredAppInTheHubsOrderAndNoneWithoutAKey) {
    vesk_test::FakeAcidevServer hub;
    hub.add_app("GITHUB", {"oauth2"});
    hub.add_app("GOOGLE_CALENDAR", {"oauth2"});
    hub.add_app("slack", {"no_auth"});
    vesk_core::ConfigService config;
    config.set_override("ACIDEV_BASE_URL", hub.base_url());
    EXPECT_TRUE(vesk_server_plugins::acidev::AcidevPluginFactory(&config).generate_plugins().empty());
    EXPECT_TRUE(hub.requests().empty());  // nothing asked without a key

    config.set_override("ACIDEV_API_KEY", vesk_test::FakeAcidevServer::kApiKey);
    const auto classes = vesk_server_plugins::acidev::AcidevPluginFactory(&config).generate_plugins();
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].info.name, "github");
    EXPECT_EQ(classes[1].info.name, "google_calendar");
    EXPECT_EQ(classes[2].info.name, "slack");
    EXPECT_EQ(vesk_server_plugins::acidev::AcidevPluginFactory::plugin_class_name("GOOGLE_CALENDAR"),
              "AcidevGoogle_CalendarPlugin");
    EXPECT_EQ(vesk_server_plugins::acidev::AcidevPluginFactory::plugin_class_name("APP2GO"), "AcidevApp2GoPlugin");

    // A name already taken is skipped, not mounted over the other.
    vesk_core::plugin::PluginRegistry registry;
    registry.add(vesk_server_plugins::acidev::AcidevPluginFactory::create_plugin_class("GitHub"));
    EXPECT_EQ(vesk_server_plugins::acidev::register_hub_plugins(&config, registry),
              (std::vector<std::string>{"google_calendar", "slack"}));

    hub.fail_all(500, "boom");
    EXPECT_TRUE(vesk_server_plugins::acidev::AcidevPluginFactory(&config).generate_plugins().empty());
}

TEST(AcidevFactory, AppNamesThatAreNoOnePathSegmentAreSkipped) {
    vesk_test::FakeAcidevServer hub;
    for (const char* app : {"ODD/APP", "Q?X", "..", "A B", "{X}", "%2F", "GOOD-ONE.V2"}) hub.add_app(app, {"no_auth"});
    vesk_core::ConfigService config;
    config.set_override("ACIDEV_BASE_URL", hub.base_url());
    config.set_override("ACIDEV_API_KEY", vesk_test::FakeAcidevServer::kApiKey);
    const auto classes = vesk_server_plugins::acidev::AcidevPluginFactory(&config).generate_plugins();
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].info.name, "good-one.v2");
}

// A hub that fails, then names no app, then names some: asked again with growing
// pauses, and its apps mounted once, without a restart.
TEST(AcidevFactory, AHubThatNamedNoAppAtStartIsAskedAgainUntilItAnswers) {
    vesk_test::FakeAcidevServer hub;
    hub.fail_all(503, "starting up");
    vesk_core::ConfigService config;
    config.set_override("ACIDEV_BASE_URL", hub.base_url());
    config.set_override("ACIDEV_API_KEY", vesk_test::FakeAcidevServer::kApiKey);
    vesk_core::plugin::PluginRegistry registry;
    EXPECT_TRUE(vesk_server_plugins::acidev::register_hub_plugins(&config, registry).empty());

    std::mutex mutex;
    std::condition_variable mounted;
    std::vector<std::vector<std::string>> mounts;
    const vesk_server_plugins::acidev::HubListingRetry retry(
        &config, registry,
        [&](const std::vector<vesk_core::plugin::PluginClass>& classes) {
            std::vector<std::string> names;
            for (const auto& plugin_class : classes) names.push_back(plugin_class.info.name);
            std::lock_guard lock(mutex);
            mounts.push_back(std::move(names));
            mounted.notify_all();
        },
        {std::chrono::milliseconds(20), std::chrono::milliseconds(80)});
    const auto listings = [&] { return hub.requests_to("/v1/app-configurations").size(); };
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // a few failed tries
    hub.fail_all(0, "");  // up, and empty
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    hub.add_app("NOTES", {"no_auth"});
    hub.add_app("ODD/APP", {"no_auth"});
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(mounted.wait_for(lock, std::chrono::seconds(10), [&] { return !mounts.empty(); }));
    }
    EXPECT_EQ(mounts, (std::vector<std::vector<std::string>>{{"notes"}}));
    EXPECT_NE(registry.find("notes"), nullptr);
    // Nothing is asked once it answered.
    const std::size_t after_mount = listings();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(listings(), after_mount);
}

TEST(AcidevFactory, ListsArePagedToAShortPage) {
    vesk_test::FakeAcidevServer hub;
    for (const char* app : {"A", "B", "C", "D", "E"}) hub.add_app(app, {"no_auth"});
    const vesk_server_plugins::acidev::AcidevClient client(vesk_test::FakeAcidevServer::kApiKey, hub.base_url(),
                                                           std::chrono::seconds(5), 2);
    EXPECT_EQ(client.list_app_configurations(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    const auto pages = hub.requests_to("/v1/app-configurations");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].query_param("offset"), "4");
    // Names go into paths encoded.
    hub.add_app("b c?d", {"no_auth"}, false);
    EXPECT_EQ(client.get_app("b c?d")["name"], "b c?d");
}

}  // namespace
}  // namespace acidev_test
