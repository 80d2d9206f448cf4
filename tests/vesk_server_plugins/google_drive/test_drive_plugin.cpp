// The Drive plug-in as the host builds it: identity, scopes, route table and tools, the
// credential choice for linked accounts and master keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "drive_host.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"

namespace drive_test {

// Checks the Drive plug-in as the running host presents it: its fixed identity, scopes and route
// order, the tools derived from its routes, and which credential a request ends up using. The
// fixture links no account, because several tests depend on starting without one. A user's request
// needs an account linked through Drive itself, while a master-key request needs a default
// credential set on the plug-in. Each of the two has its own refusal, checked before the working
// case.
class DrivePlugin : public ::testing::Test {
protected:
    DriveHost host;
};

TEST_F(DrivePlugin, IdentityScopesAndRouteTableInOrder) {
    auto& plugin = host.drive_plugin();
    EXPECT_EQ(plugin.name(), "google_drive");
    EXPECT_EQ(plugin.version(), "0.1.0");
    EXPECT_EQ(plugin.description(), "Google Drive API plugin");
    // Vectors are compared in order, so moving a scope fails as well as adding or dropping one.
    // The authorization address lists them in this same order.
    EXPECT_EQ(plugin.scope(), (std::vector<std::string>{
                                  "openid", "https://www.googleapis.com/auth/userinfo.email",
                                  "https://www.googleapis.com/auth/userinfo.profile",
                                  "https://www.googleapis.com/auth/drive",
                                  "https://www.googleapis.com/auth/drive.file",
                                  "https://www.googleapis.com/auth/drive.metadata.readonly"}));

    std::vector<std::string> paths;
    // Only the path is kept, so a path registered for several methods appears several times in
    // this list.
    for (const auto& route : plugin.router()->get_routes()) paths.push_back(route.path);
    const std::vector<std::string> integration{"/integrations", "/integrations/{user_identifier}",
                                               "/integration-exists", "/success-authorize-callback"};
    const std::vector<std::string> drive{"/search_files", "/get_file", "/create_file", "/create_folder",
                                         "/update_file", "/update_folder", "/copy_file", "/delete_file",
                                         "/summarize_folder_files_by_type", "/summarize_total_files_by_type",
                                         "/list_recent_files_from_yesterday", "/create_permission",
                                         "/list_permissions", "/get_permission", "/update_permission",
                                         "/delete_permission"};
    // The integration routes come first (several methods share a path), the Drive
    // routes after them in their order; no user-information route.
    std::vector<std::string> drive_paths;
    // Starts past the end so that min() can lower it to the first Drive route. If none were found,
    // the last loop would check every path against the integration list.
    std::size_t first_drive = paths.size();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Collects the Drive paths in the order they were registered. A missing, moved or doubly
        // registered one makes the list differ from the expected one.
        if (std::find(drive.begin(), drive.end(), paths[i]) != drive.end()) {
            first_drive = std::min(first_drive, i);
            drive_paths.push_back(paths[i]);
        }
    }
    EXPECT_EQ(drive_paths, drive);
    // Everything ahead of the first Drive route must be an integration route, so an unexpected
    // path placed there fails and is named in the message.
    for (std::size_t i = 0; i < first_drive; ++i) {
        EXPECT_NE(std::find(integration.begin(), integration.end(), paths[i]), integration.end()) << paths[i];
    }
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/userinfo"), 0);
    // Asks over HTTP too, since the table only shows what the plug-in's own router holds.
    EXPECT_EQ(host.post("/userinfo").status, 404);
}

TEST_F(DrivePlugin, TheAuthorizationAddressAsksForTheSixScopes) {
    const auto started = host.post("/integrations", Json{{"callback_url", google_test::kCallback}});
    ASSERT_EQ(started.status, 200) << started.body.dump();
    // The scope is compared after the address has been split into its parameters: one string, the
    // scopes joined by single spaces.
    const auto query = google_test::GoogleHost::query_of(started.body["data"]["url"].get<std::string>());
    EXPECT_EQ(query.at("scope"),
              "openid https://www.googleapis.com/auth/userinfo.email https://www.googleapis.com/auth/userinfo.profile "
              "https://www.googleapis.com/auth/drive https://www.googleapis.com/auth/drive.file "
              "https://www.googleapis.com/auth/drive.metadata.readonly");
    // The callback address is made of the host's own base URL and the path of this connector, so
    // it changes with the port the host runs on.
    EXPECT_EQ(query.at("redirect_uri"), host.base_url() + "/connectors/google_drive/success-authorize-callback");
}

TEST_F(DrivePlugin, OnlyAnAccountLinkedThroughDriveIsFound) {
    // Linked through the plain Google plug-in: another connector, so Drive finds nothing.
    const auto started = host.call("POST", "/connectors/google/integrations", host.user(),
                                   Json{{"callback_url", google_test::kCallback}});
    const auto query = google_test::GoogleHost::query_of(started.body["data"]["url"].get<std::string>());
    // The code is issued for the redirect_uri taken from the authorization address, so the whole
    // exchange runs under the plain Google connector.
    const auto code = host.google.issue_code("ada@example.com", query.at("redirect_uri"));
    // A bare client plays the browser that returns from consent, carrying only state and code and
    // none of the user's headers.
    httplib::Client browser("127.0.0.1", host.port);
    // The result converts to true when a response arrived, whatever its status; the check is that
    // the callback was reached.
    ASSERT_TRUE(browser.Get(vesk_core::http_client::with_query("/connectors/google/success-authorize-callback",
                                                               {{"state", query.at("state")}, {"code", code}})
                                .c_str()));
    host.google.clear_requests();
    // A search, a recent-files listing and a summary: each must refuse in the same way, before
    // anything is sent to Drive.
    for (const char* route : {"/search_files", "/list_recent_files_from_yesterday", "/summarize_total_files_by_type"}) {
        const auto answer = host.post(route);
        EXPECT_EQ(answer.status, 404) << route;
        EXPECT_EQ(answer.body["detail"],
                  "Integration does not exist: No DEFAULT account found on google_drive. Please integrate first.");
    }
    EXPECT_TRUE(host.drive_requests().empty());

    // The same address linked through Drive makes the same search succeed: accounts are kept per
    // connector, not per address alone.
    ASSERT_EQ(host.link("ada@example.com"), 307);
    EXPECT_TRUE(host.stored("ada@example.com", "google_drive"));
    EXPECT_EQ(host.post("/search_files").status, 200);
}

TEST_F(DrivePlugin, MasterKeysUseTheDefaultCredentialSetAfterConstruction) {
    // A master key belongs to no user account, so without a default credential the answer is 503
    // rather than the 404 a user gets.
    const auto unset = host.call("POST", std::string(kDriveBase) + "/search_files", DriveHost::master(), Json::object());
    EXPECT_EQ(unset.status, 503);
    EXPECT_EQ(unset.body["detail"], "No default Google credential is set for master-key requests on google_drive.");

    // The file is owned by grace, the account whose tokens are set next, so finding it shows which
    // credential was used.
    host.drive().add_file(Json{{"name", "grace.txt"}, {"owners", {{{"emailAddress", "grace@example.com"}}}}});
    const auto tokens = host.google.issue_tokens("grace@example.com");
    // Set on the plug-in while the host is already running: the next request uses it, with no
    // rebuild of the routes.
    host.drive_plugin().with_authentication_scheme(std::make_shared<const vesk_server_plugins::google::auth::GoogleCredentials>(
        tokens.access_token, tokens.refresh_token, std::nullopt, host.config));
    auto headers = DriveHost::master();
    headers.emplace("x-vesk-integration", "nobody@example.com");  // ignored for master keys
    const auto found = host.call("POST", std::string(kDriveBase) + "/search_files", headers, Json::object());
    ASSERT_EQ(found.status, 200) << found.body.dump();
    ASSERT_EQ(found.body["data"].size(), 1u);
    EXPECT_EQ(found.body["data"][0]["name"], "grace.txt");
}

TEST_F(DrivePlugin, ToolsFollowTheUploadRulesAndTheHandlerNames) {
    const Json tools = host.generator.mcps()->at("google_drive")->list_tools().at("tools");
    // Indexed by name so that the checks below don't depend on the order in which the tools are
    // listed.
    std::map<std::string, Json> by_name;
    for (const auto& tool : tools) by_name[tool["name"].get<std::string>()] = tool;
    std::set<std::string> names;
    for (const auto& [name, tool] : by_name) names.insert(name);
    // Fifteen tools for sixteen Drive routes: /create_file has none, as it needs an uploaded file.
    // The recent-files tool is called google_drive_recent_files although its route is
    // /list_recent_files_from_yesterday, so names can't be derived from paths.
    const std::set<std::string> expected{
        "google_drive_search_files", "google_drive_get_file", "google_drive_create_folder",
        "google_drive_update_file", "google_drive_update_folder", "google_drive_copy_file",
        "google_drive_delete_file", "google_drive_summarize_folder_files_by_type",
        "google_drive_summarize_total_files_by_type", "google_drive_recent_files",
        "google_drive_create_permission", "google_drive_list_permissions", "google_drive_get_permission",
        "google_drive_update_permission", "google_drive_delete_permission"};
    EXPECT_EQ(names, expected);
    // Searches for the word with its quotes, so members such as file_id don't match.
    EXPECT_FALSE(by_name["google_drive_update_file"].dump().find("\"file\"") != std::string::npos)
        << "the update tool carries no file argument";
    // A schema without properties and one with an empty set are both accepted. Either way the tool
    // takes no arguments, even though its description below mentions headers and background tasks.
    EXPECT_EQ(by_name["google_drive_summarize_total_files_by_type"]["inputSchema"].value("properties", Json::object()),
              Json::object());
    // Descriptions are compared to the letter, including line breaks and indentation, so
    // reformatting the text in the plug-in fails here.
    EXPECT_EQ(by_name["google_drive_create_permission"]["description"],
              "Create a permission for a file or folder in Google Drive.\n\n            Args:\n"
              "                request: The request object.\n                http_headers: The HTTP headers.\n"
              "            ");
    EXPECT_EQ(by_name["google_drive_summarize_total_files_by_type"]["description"],
              "Summarize total files by type in Google Drive.\n\n            Args:\n"
              "                http_headers: The HTTP headers.\n"
              "                background_tasks: Background tasks to run after the response is sent.\n"
              "            ");
}

}  // namespace drive_test
