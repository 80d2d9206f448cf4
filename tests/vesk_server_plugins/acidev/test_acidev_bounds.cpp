// A hub that does not play fair: listings that never end, names and ids that are no
// path segment, and error texts of 10 MB.
#include <gtest/gtest.h>

#include "acidev_host.hpp"
#include "fakes/echoing_service.hpp"
#include "support/log_capture.hpp"
#include "support/whole_log.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/text.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/acidev/client.hpp"
#include "vesk_server_plugins/acidev/factory.hpp"
#include "vesk_server_plugins/acidev/plugin.hpp"

namespace acidev_test {
namespace {

using vesk_server_plugins::acidev::AcidevClient;
using Endless = vesk_test::FakeAcidevServer::EndlessLists;

const std::string kStopped = "The tool hub kept answering with more pages; the listing was stopped at 100 pages.";

// What the answers and logs may hold of an outside text: its first 1,000 characters and " [cut]".
using vesk_core::helpers::relayed_text;

TEST(AcidevBounds, ListingsThatNeverEndStopAtThePageCapWith502) {
    vesk_test::FakeAcidevServer hub;
    hub.add_app("NOTES", {"no_auth"});
    const AcidevClient client(vesk_test::FakeAcidevServer::kApiKey, hub.base_url(), std::chrono::seconds(5), 50);
    for (const Endless mode : {Endless::kFresh, Endless::kRepeated}) {
        SCOPED_TRACE(mode == Endless::kFresh ? "fresh pages" : "the same page");
        hub.endless_lists(mode);
        const std::size_t listed = hub.requests_to("/v1/app-configurations").size();
        try {
            client.list_app_configurations();
            ADD_FAILURE() << "the listing ended";
        } catch (const vesk_core::OutsideAnswerError& error) {
            EXPECT_EQ(error.status_code(), 502);
            EXPECT_EQ(error.message(), kStopped);
        }
        const auto pages = hub.requests_to("/v1/app-configurations");
        ASSERT_EQ(pages.size() - listed, AcidevClient::kMaxPages);
        EXPECT_EQ(pages.back().query_param("offset"), std::to_string(50 * (AcidevClient::kMaxPages - 1)));

        const std::size_t searched = hub.requests_to("/v1/functions/search").size();
        EXPECT_THROW(client.search_functions(std::string("NOTES")), vesk_core::OutsideAnswerError);
        EXPECT_EQ(hub.requests_to("/v1/functions/search").size() - searched, AcidevClient::kMaxPages);
    }
}

// The road of a running server: a plug-in reloading its tools (1,000 per page here).
TEST(AcidevBounds, APluginMeetingAnEndlessListLogsTheCapAndKeepsTheToolsItHad) {
    AcidevHost host;
    auto& plugin = host.plugin_as<vesk_server_plugins::acidev::AcidevServerPlugin>("github");
    const auto held = plugin.tools();
    host.hub.endless_lists(Endless::kRepeated);
    const vesk_test::LogCapture log;
    EXPECT_FALSE(plugin.generate_tools().has_value());
    EXPECT_EQ(plugin.tools(), held);
    EXPECT_NE(log.text().find("Failed to generate tools: " + kStopped), std::string::npos) << log.text();
    EXPECT_EQ(host.hub.requests_to("/v1/functions/search").back().query_param("limit"), "1000");
}

TEST(AcidevBounds, NamesAndIdsAreOnePathSegmentAndDotSegmentsAreRefusedBeforeAnyCall) {
    vesk_test::FakeAcidevServer hub;
    const AcidevClient client(vesk_test::FakeAcidevServer::kApiKey, hub.base_url());
    struct Case {
        const char* field;
        std::function<void(const std::string&)> call;
    };
    const std::vector<Case> cases{
        {"app_name", [&](const std::string& value) { client.get_app(value); }},
        {"function_name", [&](const std::string& value) { client.execute_function(value, Json::object(), "owner"); }},
        {"linked_account_id", [&](const std::string& value) { client.get_linked_account(value); }},
        {"linked_account_id", [&](const std::string& value) { client.delete_linked_account(value); }},
    };
    for (const auto& c : cases) {
        for (const char* value : {"", ".", "..", "%2e", "%2E%2e", ".%2E"}) {
            SCOPED_TRACE(std::string(c.field) + " '" + value + "'");
            try {
                c.call(value);
                ADD_FAILURE() << "accepted";
            } catch (const vesk_core::RequestValidationError& error) {
                EXPECT_EQ(error.errors()[0]["loc"], Json::array({"body", c.field}));
                EXPECT_EQ(error.errors()[0]["type"], "value_error");
            }
        }
    }
    EXPECT_TRUE(hub.requests().empty());
}

TEST(AcidevBounds, AFunctionNameWithASlashStaysOneSegmentOverHttpAndMcp) {
    AcidevHost host([](vesk_test::FakeAcidevServer& hub) {
        hub.add_function("GITHUB", Json{{"name", "GITHUB__A/B__SEARCH"}, {"description", "A slash in its name."}});
    });
    ASSERT_EQ(host.link_github(host.user()).status, 307);
    const std::string sent = "/v1/functions/GITHUB__A%2FB__SEARCH/execute";

    const auto routed = host.call("POST", "/connectors/github/search", host.user(), Json::object());
    ASSERT_EQ(routed.status, 200) << routed.body.dump();
    EXPECT_EQ(routed.body["data"]["function"], "GITHUB__A/B__SEARCH");
    EXPECT_EQ(host.hub.requests_to(sent).size(), 1u);

    const Json tool = host.mcp_call("github", "github_search", Json::object(), host.key, host.token);
    EXPECT_FALSE(tool.value("isError", false)) << tool.dump();
    EXPECT_EQ(host.hub.requests_to(sent).size(), 2u);
}

TEST(AcidevBounds, AnAccountIdThatIsADotSegmentIsNeverDeletedAtTheHub) {
    AcidevHost host;
    ASSERT_EQ(host.link_github(host.user()).status, 307);
    const auto account = host.hub.linked_accounts().at(0);
    host.hub.drop_linked_account(account["id"]);
    host.hub.add_linked_account("GITHUB", account["linked_account_owner_id"], Json{{"access_token", "t"}}, "..");
    const std::string identifier = host.store.third_party_integration_service
                                       ->get_integrations(host.client_id, host.user_id, "github")
                                       .at(0)
                                       .user_identifier;
    const vesk_test::LogCapture log;
    const auto removed = host.call("DELETE", "/connectors/github/integrations/" + identifier, host.user());
    EXPECT_EQ(removed.body["data"], (Json{{"success", true}}));
    for (const auto& request : host.hub.requests()) EXPECT_NE(request.method, "DELETE") << request.path;
    EXPECT_NE(log.text().find("Error deleting linked account"), std::string::npos);
}

// A hub that quotes its key back, in a tool's failure and in an error status, gives it to
// no answer (HTTP, MCP) and no log line.
TEST(AcidevBounds, AHubThatQuotesItsKeyBackGivesItToNoAnswerOrLog) {
    AcidevHost host;
    ASSERT_EQ(host.link_github(host.user()).status, 307);
    const vesk_test::NamedSecrets planted{{"ACIDEV_API_KEY", vesk_test::FakeAcidevServer::kApiKey}};
    const std::string echoed = vesk_test::quoting_every_form(planted);
    std::string answers;
    std::string log;
    {
        vesk_test::WholeLog whole;
        host.hub.fail_execution("GITHUB__LIST_REPOS", echoed);
        const auto failed = host.call("POST", "/connectors/github/list_repos", host.user(), Json::object());
        EXPECT_EQ(failed.status, 200);
        answers += failed.body.dump();
        answers += host.mcp_call("github", "github_list_repos", Json::object(), host.key, host.token).dump();
        host.hub.fail_all(500, echoed);
        const auto refused = host.call("POST", "/connectors/github/list_repos", host.user(), Json::object());
        EXPECT_EQ(refused.status, 502);
        answers += refused.body.dump();
        answers += host.mcp_call("github", "github_list_repos", Json::object(), host.key, host.token).dump();
        log = whole.text();
    }
    EXPECT_NE(answers.find("Failed to execute tool, error: could not use ACIDEV_API_KEY: [hidden]"), std::string::npos)
        << answers;
    vesk_test::expect_no_secret_in(answers, planted);
    vesk_test::expect_no_secret_in(log, planted);
}

// The same hub writing its key in each form a service may write (echo_forms), in a tool's
// failure and in an error status: no form of it, and no 12 consecutive characters, reach an
// answer (HTTP, MCP) or the log.
TEST(AcidevBounds, AHubQuotingItsKeyInAnyFormGivesNoPartOfItToAnAnswerOrLog) {
    AcidevHost host;
    ASSERT_EQ(host.link_github(host.user()).status, 307);
    const vesk_test::NamedSecrets planted{{"ACIDEV_API_KEY", vesk_test::FakeAcidevServer::kApiKey}};
    for (const auto& form : vesk_test::echo_forms()) {
        SCOPED_TRACE(form.name);
        const std::string echoed = "the hub was sent " + form.write(vesk_test::FakeAcidevServer::kApiKey) + " and refused";
        std::string answers;
        std::string log;
        {
            vesk_test::WholeLog whole;
            host.hub.fail_execution("GITHUB__LIST_REPOS", echoed);
            answers += vesk_test::searchable(
                host.call("POST", "/connectors/github/list_repos", host.user(), Json::object()).body);
            answers += vesk_test::searchable(
                host.mcp_call("github", "github_list_repos", Json::object(), host.key, host.token));
            host.hub.fail_all(500, echoed);
            answers += vesk_test::searchable(
                host.call("POST", "/connectors/github/list_repos", host.user(), Json::object()).body);
            answers += vesk_test::searchable(
                host.mcp_call("github", "github_list_repos", Json::object(), host.key, host.token));
            log = whole.text();
        }
        EXPECT_NE(answers.find("the hub was sent [hidden] and refused"), std::string::npos) << answers;
        vesk_test::expect_no_part_of_secret_in(answers, planted);
        vesk_test::expect_no_part_of_secret_in(log, planted);
    }
}

TEST(AcidevBounds, TenMegabytesOfHubErrorAreCutInAnswersAndLogs) {
    AcidevHost host;
    ASSERT_EQ(host.link_github(host.user()).status, 307);
    const std::string huge(10u << 20, 'e');

    host.hub.fail_execution("GITHUB__LIST_REPOS", huge);
    const auto failed = host.call("POST", "/connectors/github/list_repos", host.user(), Json::object());
    EXPECT_EQ(failed.status, 200);
    EXPECT_EQ(failed.body["data"], "Failed to execute tool, error: " + relayed_text(huge));
    const Json tool = host.mcp_call("github", "github_list_repos", Json::object(), host.key, host.token);
    EXPECT_NE(tool.dump().find(relayed_text(huge)), std::string::npos);
    EXPECT_LT(tool.dump().size(), 10'000u);

    host.hub.fail_all(500, huge);
    const AcidevClient client(vesk_test::FakeAcidevServer::kApiKey, host.hub.base_url());
    try {
        client.list_app_configurations();
        ADD_FAILURE() << "the hub's failure was not raised";
    } catch (const vesk_server_plugins::acidev::AcidevApiError& error) {
        EXPECT_EQ(error.what(), relayed_text(huge));
    }
    const vesk_test::LogCapture log;
    vesk_core::ConfigService config;
    for (const auto& [name, value] : host.hub.settings()) config.set_override(name, value);
    EXPECT_TRUE(vesk_server_plugins::acidev::AcidevPluginFactory(&config).generate_plugins().empty());
    // The log names the hub's status; its words are the caller's to read, not the log's.
    EXPECT_NE(log.text().find("The tool hub answered 500"), std::string::npos);
    EXPECT_EQ(log.text().find("eeee"), std::string::npos);
    EXPECT_LT(log.longest_line(), 2'000u);
}

}  // namespace
}  // namespace acidev_test
