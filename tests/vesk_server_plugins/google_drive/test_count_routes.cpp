// The two count routes of the Drive plug-in over HTTP and MCP, on the host's services
// with the in-process task engine (no worker: the folder count runs in the request).
#include <gtest/gtest.h>

#include "fakes/callback_receiver.hpp"
#include "fakes/google_server.hpp"
#include "support/child_processes.hpp"
#include "support/plugin_host.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/tasks/make_task_app.hpp"

namespace drive_count_routes_test {

using vesk_core::Json;
using namespace std::chrono_literals;

// A base class rather than a member, because bases are built in the order they are listed: google
// must exist before PluginTestHost is constructed from options(google). It is also destroyed last,
// so the fake server outlives the host that calls it.
struct FakeGoogleFirst {
    vesk_test::FakeGoogleServer google;
};

// The Drive plug-in with Ada's account linked through its own OAuth2 routes.
class DriveCountsHost : public FakeGoogleFirst, public vesk_test::PluginTestHost {
public:
    // Runs the whole consent flow once, so that tests start with a linked account: the POST
    // answers a Google URL, the fake issues a code for the redirect_uri found in that URL, and the
    // callback route is called with that code and the URL's state, as a browser would do after
    // consent.
    DriveCountsHost() : vesk_test::PluginTestHost(options(google)) {
        config->set_override("VESK_API_URL", base_url());
        config->set_override("VESK_DATA_DIR", data_dir);
        // Built after both overrides, so anything it reads from config already has this host's
        // values, and on the host's own cache, which the whole-drive test polls.
        task_app = vesk_core::tasks::make_task_app(config, cache);
        const auto started = call("POST", "/connectors/google_drive/integrations", user(),
                                  Json{{"callback_url", "https://app.example/linked"}});
        const std::string url = started.body["data"]["url"].get<std::string>();
        httplib::Params query;
        httplib::detail::parse_query_text(url.substr(url.find('?') + 1), query);
        // The code is issued for the redirect_uri the plug-in itself put in the URL, not for one
        // written out here, so the two stay equal whatever port the host got.
        const std::string code = google.issue_code("ada@example.com", query.find("redirect_uri")->second);
        httplib::Client browser("127.0.0.1", port);
        browser.Get(vesk_core::http_client::with_query("/connectors/google_drive/success-authorize-callback",
                                                       {{"state", query.find("state")->second}, {"code", code}})
                        .c_str());
    }

    std::shared_ptr<vesk_core::tasks::TaskApp> task_app;

private:
    // Static, because it runs while the PluginTestHost base is still to be built: it may use only
    // its argument, the FakeGoogleFirst part that is already complete.
    static vesk_test::PluginHostOptions options(const vesk_test::FakeGoogleServer& google) {
        vesk_test::PluginHostOptions out;
        out.plugins = {"google_drive"};
        out.settings = google.settings();
        return out;
    }
};

class DriveCountRoutes : public ::testing::Test {
protected:
    // Builds root > reports > {q1, a document} and q1 > an Excel file. Counting "reports" must
    // therefore go down one level to find the spreadsheet, and folders themselves add to no
    // category.
    DriveCountRoutes() {
        auto& drive = host_.google.drive();
        const auto add_folder = [&](const std::string& id, const std::string& parent) {
            drive.add_file(Json{{"id", id}, {"mimeType", "application/vnd.google-apps.folder"}, {"parents", {parent}}});
        };
        add_folder("reports", vesk_test::FakeDriveStore::kRootId);
        add_folder("q1", "reports");
        drive.add_file(Json{{"mimeType", "application/vnd.google-apps.document"}, {"parents", {"reports"}}});
        drive.add_file(Json{{"mimeType", "application/vnd.ms-excel"}, {"parents", {"q1"}}});
    }
    // Passes the arguments on unchanged, so a caller wraps them in "request" itself where the tool
    // takes one, as the folder count does.
    Json tool(const std::string& name, const Json& arguments) {
        return host_.mcp_call("google_drive", name, arguments, host_.key + ":" + host_.token);
    }

    DriveCountsHost host_;
    vesk_test::CallbackReceiver receiver_;
};

// The sub-folder is listed before the document, so its category comes first.
const Json kFolderSummary{{"folder_id", "reports"}, {"summary", {{"spreadsheets", 1}, {"documents", 1}}}};

TEST_F(DriveCountRoutes, FolderCountOverHttpAndMcp) {
    const auto answer = host_.call("POST", "/connectors/google_drive/summarize_folder_files_by_type", host_.user(),
                                   Json{{"folder_id", "reports"}, {"callback_urls", {receiver_.url("/http")}}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["data"], kFolderSummary);
    // The callback may arrive after the HTTP answer, hence the wait of up to 5 seconds; stopping
    // here on failure keeps the next line from indexing an empty list.
    ASSERT_TRUE(receiver_.wait_for(1, 5s, "/http"));
    EXPECT_EQ(Json::parse(receiver_.received("/http")[0].body), kFolderSummary);

    const Json result = tool("google_drive_summarize_folder_files_by_type", Json{{"request", {{"folder_id", "reports"}}}});
    EXPECT_FALSE(result.value("isError", false)) << result.dump();
    EXPECT_EQ(result.at("structuredContent").value("data", Json()), kFolderSummary);

    // Refused before anything runs.
    const auto bad = host_.call("POST", "/connectors/google_drive/summarize_folder_files_by_type", host_.user(),
                                Json{{"folder_id", "reports"}, {"callback_urls", {"javascript:alert(1)"}}});
    EXPECT_EQ(bad.status, 422);
}

// The first call only starts the count and answers the is_processing marker with empty totals;
// once the cache holds a result, a second call, here over MCP, answers the finished counts.
TEST_F(DriveCountRoutes, WholeDriveCountOverHttpAndMcp) {
    const Json processing{{"is_processing", true},
                          {"total_all_files", Json::object()},
                          {"total_my_drive_files", Json::object()},
                          {"total_shared_with_me_files", Json::object()}};
    const auto first = host_.call("POST", "/connectors/google_drive/summarize_total_files_by_type", host_.user());
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["data"], processing);

    const std::string key = "google_drive_summarize_total_files_by_type_ada@example.com";
    // A missing entry is read as "processing" too, so the wait ends only when the key holds
    // something other than the marker. The key ends in the linked account's email.
    ASSERT_TRUE(vesk_test::wait_until([&] { return host_.cache->get(key).value_or("processing") != "processing"; }, 10s));
    const Json counted{{"total_all_files", {{"documents", 1}, {"spreadsheets", 1}}},
                       {"total_shared_with_me_files", Json::object()},
                       {"total_my_drive_files", {{"documents", 1}, {"spreadsheets", 1}}}};
    const Json result = tool("google_drive_summarize_total_files_by_type", Json::object());
    EXPECT_FALSE(result.value("isError", false)) << result.dump();
    EXPECT_EQ(result.at("structuredContent").value("data", Json()), counted);
}

}  // namespace drive_count_routes_test
