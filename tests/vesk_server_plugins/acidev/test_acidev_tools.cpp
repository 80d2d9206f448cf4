// The hub's functions as routes and MCP tools of the generated plug-ins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "acidev_host.hpp"
#include "support/log_capture.hpp"
#include "vesk_server_plugins/common/remote/tool_handler.hpp"

namespace acidev_test {
namespace {

TEST(AcidevTools, FunctionsBecomeRoutesAndToolsExceptKeysThatAreNoRouteOfTheirOwn) {
    AcidevHost host;
    // Each loaded set is searched once, filtered to the plug-in's app.
    const auto searches = host.hub.requests_to("/v1/functions/search");
    // Both handlers' loaders ask each plug-in, and each plug-in fetches once.
    ASSERT_EQ(searches.size(), 2u);
    std::set<std::string> apps;
    for (const auto& search : searches) {
        apps.insert(search.query_param("app_names").value_or(""));
        EXPECT_EQ(search.query_param("format"), "anthropic");
        EXPECT_EQ(search.query_param("limit"), "1000");
    }
    EXPECT_EQ(apps, (std::set<std::string>{"GITHUB", "NOTES"}));

    const std::vector<std::string> names = host.generator.mcps()->at("github")->tool_names();
    EXPECT_EQ(names, (std::vector<std::string>{"github_create_issue", "github_list_repos", "github_get.me"}));
    const Json tools = host.generator.mcps()->at("github")->list_tools()["tools"];
    EXPECT_EQ(tools[0]["description"], "Create an issue.");
    EXPECT_EQ(tools[0]["inputSchema"]["required"], Json::array({"request"}));
    EXPECT_EQ(tools[0]["inputSchema"]["$defs"]["Github__Create_IssueRequest"]["required"], Json::array({"title"}));
    EXPECT_FALSE(tools[1]["inputSchema"]["properties"].contains("request"));  // no properties, no body

    // The linking route is not replaced by the function named like it.
    const auto linking = host.call("POST", "/connectors/github/integrations", host.user(), Json{{"callback_url", kCallback}});
    EXPECT_EQ(linking.status, 200);
    EXPECT_TRUE(linking.body["data"]["url"].is_string());
}

TEST(AcidevTools, CallsRunOnTheHubForTheCallersLinkedAccount) {
    AcidevHost host;
    // No account yet: 404 before the hub is asked to execute anything.
    const auto before = host.call("POST", "/connectors/github/create_issue", host.user(), Json{{"title", "Bug"}});
    EXPECT_EQ(before.status, 404);
    EXPECT_EQ(host.link_github(host.user()).status, 307);

    const auto made = host.call("POST", "/connectors/github/create_issue", host.user(),
                                Json{{"title", "Bug"}, {"body", nullptr}, {"labels", {"a"}}, {"assignee", {{"login", nullptr}}}});
    ASSERT_EQ(made.status, 200) << made.body.dump();
    // Nulls are not sent, an emptied object neither, the schema's default is.
    EXPECT_EQ(made.body["data"], (Json{{"function", "GITHUB__CREATE_ISSUE"},
                                       {"input", {{"title", "Bug"}, {"labels", {"a"}}, {"priority", 3}}}}));
    const auto executions = host.hub.requests_to("/v1/functions/GITHUB__CREATE_ISSUE/execute");
    ASSERT_EQ(executions.size(), 1u);
    EXPECT_TRUE(Json::parse(executions[0].body)["linked_account_owner_id"].get<std::string>().find("-" + host.user_id.substr(0, 8)) != std::string::npos);

    // A body that fails its model is 422, and the hub is not called.
    const auto invalid = host.call("POST", "/connectors/github/create_issue", host.user(), Json{{"title", 5}});
    EXPECT_EQ(invalid.status, 422);
    EXPECT_EQ(host.hub.requests_to("/v1/functions/GITHUB__CREATE_ISSUE/execute").size(), 1u);

    // A failed execution is data, not an error status.
    host.hub.fail_execution("GITHUB__LIST_REPOS", "rate limited");
    const auto failed = host.call("POST", "/connectors/github/list_repos", host.user(), Json::object());
    EXPECT_EQ(failed.status, 200);
    EXPECT_EQ(failed.body["data"], "Failed to execute tool, error: rate limited");

    // The same over MCP.
    const Json result = host.mcp_call("github", "github_create_issue", Json{{"request", {{"title", "Via MCP"}}}},
                                      host.key, host.token);
    ASSERT_FALSE(result.is_null());
    EXPECT_NE(result.dump().find("Via MCP"), std::string::npos) << result.dump();
}

// A function whose schema cannot become a request costs only itself: one warning naming
// the app's plug-in and the function, and the functions after it load.
TEST(AcidevTools, AFunctionWithAMalformedSchemaIsSkippedAndTheOthersLoad) {
    const vesk_test::LogCapture log;
    AcidevHost host([](vesk_test::FakeAcidevServer& hub) {
        hub.add_function("GITHUB", Json{{"name", "GITHUB__BROKEN"},
                                        {"input_schema", {{"type", "object"}, {"properties", Json::array()}}}});
        hub.add_function("GITHUB", Json{{"name", "GITHUB__ODD_TYPE"},
                                        {"input_schema", {{"properties", {{"x", {{"type", {{"one", 1}}}}}}}}}});
        hub.add_function("GITHUB", Json{{"name", "GITHUB__AFTER_BROKEN"}, {"description", "Still here."}});
    });
    const std::vector<std::string> names = host.generator.mcps()->at("github")->tool_names();
    EXPECT_EQ(names, (std::vector<std::string>{"github_create_issue", "github_list_repos", "github_get.me",
                                               "github_after_broken"}));
    ASSERT_EQ(host.link_github(host.user()).status, 307);
    EXPECT_EQ(host.call("POST", "/connectors/github/after_broken", host.user(), Json::object()).status, 200);
    EXPECT_EQ(host.call("POST", "/connectors/github/broken", host.user(), Json::object()).status, 404);

    const std::string text = log.text();
    const std::string broken = "Skipping tool GITHUB__BROKEN of github: The properties of GITHUB__BROKEN are no object";
    EXPECT_NE(text.find(broken), std::string::npos) << text;
    EXPECT_EQ(text.find(broken, text.find(broken) + 1), std::string::npos) << "warned more than once";
    EXPECT_NE(text.find("Skipping tool GITHUB__ODD_TYPE of github: Unsupported schema type: {\"one\":1}"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Failed to generate tools"), std::string::npos) << text;
    EXPECT_EQ(text.find("Trying to load the tools"), std::string::npos) << text;
}

TEST(AcidevTools, ArgumentMapsLoseTheirNulls) {
    const Json given = Json::parse(R"({"a": null, "b": {"c": null}, "d": [null, {"e": null}, {"f": 1}], "g": []})");
    EXPECT_EQ(vesk_server_plugins::common::remote::remove_none_values(given),
              Json::parse(R"({"d": [null, {"f": 1}], "g": []})"));
}

TEST(AcidevTools, OnlyOneSegmentKeysThatShadowNoIntegrationRouteAreRoutable) {
    using vesk_server_plugins::common::remote::is_routable_tool_key;
    for (const char* key : {"create_issue", "get.me", "list-repos", "v2"}) EXPECT_TRUE(is_routable_tool_key(key)) << key;
    for (const char* key : {"", "files/{path}", "{id}", "a b", "..", "integrations", "integration-exists",
                            "success-authorize-callback"}) {
        EXPECT_FALSE(is_routable_tool_key(key)) << key;
    }
}

}  // namespace
}  // namespace acidev_test

namespace acidev_test {
namespace {

// What agents see of the fake hub's fixed GitHub functions is a reviewed file;
// VESK_UPDATE_SNAPSHOTS=1 rewrites it.
TEST(AcidevTools, TheToolSurfaceMatchesItsSnapshot) {
    AcidevHost host;
    const std::string text = host.generator.mcps()->at("github")->list_tools().at("tools").dump(2) + "\n";
    const auto path = std::filesystem::path(VESK_SOURCE_DIR) / "tests/snapshots/hub_tools/acidev_github.json";
    const char* update = std::getenv("VESK_UPDATE_SNAPSHOTS");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path) << text;
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "No snapshot at " << path << "; run with VESK_UPDATE_SNAPSHOTS=1";
    std::stringstream stored;
    stored << in.rdbuf();
    EXPECT_EQ(stored.str(), text);
}

}  // namespace
}  // namespace acidev_test
