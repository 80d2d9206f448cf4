// The directory groups plug-in over HTTP and both Google plug-ins over MCP, against the
// fake Google server with a service-account key made for the test.
#include <gtest/gtest.h>

#include "fakes/hostile_json.hpp"
#include "google_host.hpp"

namespace google_test {
namespace {

constexpr const char* kSubject = "admin@example.com";

Json group(int index) {
    const std::string n = std::to_string(index);
    return Json{{"kind", "admin#directory#group"},
                {"id", "g" + n},
                {"etag", "\"e" + n + "\""},
                {"email", "group" + n + "@example.com"},
                {"name", "Group " + n},
                {"directMembersCount", std::to_string(index % 7)},
                {"description", "d"},
                {"adminCreated", index % 2 == 0},
                {"nonEditableAliases", {"group" + n + "@example.test"}}};
}

class GoogleAdminPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        key = vesk_test::make_service_account_key("robot@project.iam.gserviceaccount.com",
                                                  host.google.base_url() + "/token");
        host.google.add_service_account(key.client_email, key.public_key_pem);
        host.config->set_override("GOOGLE_SERVICE_ACCOUNT_CREDENTIAL", "\n" + key.key_file.dump() + "  ");
        host.config->set_override("GOOGLE_SERVICE_ACCOUNT_SUBJECT", std::string(" ") + kSubject + " ");
        Json many = Json::array();
        for (int i = 0; i < 450; ++i) many.push_back(group(i));
        host.google.set_groups("ada@example.com", many);
        host.google.set_groups("loner@example.com", Json::array());
    }

    Answer list(const Json& body, const httplib::Headers& headers) {
        return host.call("POST", "/connectors/google_admin/list_groups", headers, body);
    }

    GoogleHost host;
    vesk_test::ServiceAccountKey key;
};

TEST_F(GoogleAdminPlugin, PagesThroughAUsersGroupsWithTheServiceAccount) {
    std::vector<std::string> ids;
    std::optional<std::string> cursor;
    std::vector<Json> metas;
    for (int page = 0; page < 5; ++page) {
        Json body{{"email", "ada@example.com"}};
        if (cursor) body["cursor"] = *cursor;
        const auto answer = list(body, GoogleHost::master());
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
        for (const auto& item : answer.body["data"]) ids.push_back(item["id"].get<std::string>());
        metas.push_back(answer.body["meta"]);
        if (!answer.body["meta"]["has_next"].get<bool>()) break;
        cursor = answer.body["meta"]["forwards_cursor"].get<std::string>();
    }
    ASSERT_EQ(ids.size(), 450u);
    EXPECT_EQ(ids.front(), "g0");
    EXPECT_EQ(ids.back(), "g449");
    ASSERT_EQ(metas.size(), 3u);
    EXPECT_EQ(metas[0], Json({{"has_next", true}, {"forwards_cursor", "page-200"}}));
    EXPECT_EQ(metas[2], Json({{"has_next", false}, {"forwards_cursor", nullptr}}));

    const auto calls = host.google.requests_to("/admin/directory/v1/groups");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].query, (std::vector<std::pair<std::string, std::string>>{{"userKey", "ada@example.com"},
                                                                                {"maxResults", "200"}}));
    EXPECT_EQ(calls[1].query_param("pageToken"), "page-200");
    // Each request made its own assertion, for the trimmed subject and the read-only scope.
    EXPECT_EQ(host.google.requests_to("/token").size(), 3u);
    const auto claims = host.google.last_assertion_claims().value();
    EXPECT_EQ(claims["sub"], kSubject);
    EXPECT_EQ(claims["scope"], vesk_test::FakeGoogleServer::kGroupsScope);
}

TEST_F(GoogleAdminPlugin, AnswersGroupsInSnakeCaseAndFiltersResponseFields) {
    const auto answer = list(Json{{"email", "ada@example.com"}}, host.user());
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    const auto& first = answer.body["data"][0];
    EXPECT_EQ(first["admin_created"], true);
    EXPECT_EQ(first["direct_members_count"], "0");
    EXPECT_EQ(first["non_editable_aliases"], Json::array({"group0@example.test"}));
    EXPECT_FALSE(first.contains("aliases"));  // what Google leaves out stays out

    const auto filtered = list(Json{{"email", "ada@example.com"}, {"response_fields", {"email"}}}, host.user());
    EXPECT_EQ(filtered.body["data"][0], Json({{"email", "group0@example.com"}}));

    const auto none = list(Json{{"email", "loner@example.com"}, {"cursor", nullptr}}, GoogleHost::master());
    EXPECT_EQ(none.body["data"], Json::array());
    EXPECT_EQ(none.body["meta"], Json({{"has_next", false}, {"forwards_cursor", nullptr}}));
    // An empty cursor is sent as an empty page token.
    (void)list(Json{{"email", "loner@example.com"}, {"cursor", ""}}, GoogleHost::master());
    EXPECT_EQ(host.google.requests_to("/admin/directory/v1/groups").back().query_param("pageToken"), "");
}

TEST_F(GoogleAdminPlugin, CallersAreCheckedAndFailuresKeepTheirStatus) {
    EXPECT_EQ(list(Json::object(), GoogleHost::master()).status, 422);
    EXPECT_EQ(list(Json{{"email", "ada@example.com"}}, {{"X-Api-Key", host.key}}).status, 401);
    EXPECT_EQ(list(Json{{"email", "ada@example.com"}}, {{"X-Api-Key", host.key}, {"Authorization", host.token}}).status,
              401);
    EXPECT_EQ(list(Json{{"email", "ada@example.com"}}, {{"X-Api-Key", "nobody"}}).status, 401);
    EXPECT_TRUE(host.google.requests().empty());

    const auto missing = list(Json{{"email", "ghost@example.com"}}, GoogleHost::master());
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body["detail"], "Google API error 404: Resource Not Found: userKey");

    host.config->set_override("GOOGLE_SERVICE_ACCOUNT_CREDENTIAL", "");
    const auto unset = list(Json{{"email", "ada@example.com"}}, GoogleHost::master());
    EXPECT_EQ(unset.status, 500);
    EXPECT_EQ(unset.body["detail"], "GOOGLE_SERVICE_ACCOUNT_CREDENTIAL is not configured.");
}

TEST_F(GoogleAdminPlugin, IntegrationRoutesAnswerConstantsAndTheCallbackRefusesAnyState) {
    const std::string base = "/connectors/google_admin";
    EXPECT_EQ(host.call("POST", base + "/integrations", host.user(), Json{{"callback_url", kCallback}}).body["data"],
              Json({{"url", nullptr}}));
    EXPECT_EQ(host.call("POST", base + "/integrations", host.user(),
                        Json{{"auth_type", "custom"}, {"configuration", {{"a", 1}}}})
                  .body["data"],
              Json({{"result", nullptr}, {"success", true}}));
    EXPECT_EQ(host.call("GET", base + "/integration-exists", host.user()).body["data"], Json({{"has_integration", true}}));
    EXPECT_EQ(host.call("POST", base + "/integrations/x", host.user()).body["data"], Json({{"success", true}}));
    EXPECT_EQ(host.call("DELETE", base + "/integrations/x", host.user()).body["data"], Json({{"success", true}}));
    EXPECT_TRUE(host.call("GET", base + "/integrations/x", host.user()).body["data"].is_null());
    for (const char* state : {"", "abc", "eyJhIjogMX0="}) {
        const auto answer = host.arrive({{"state", state}}, "google_admin");
        EXPECT_EQ(answer.status, 400) << state;
        EXPECT_EQ(answer.body["detail"], "invalid_request");
    }
}

TEST_F(GoogleAdminPlugin, BothPluginsServeTheirRoutesAsMcpTools) {
    const auto groups = host.mcp_call("google_admin", "google_admin_list_groups",
                                      Json{{"request", {{"email", "ada@example.com"}}}}, kMasterKey);
    ASSERT_TRUE(groups.is_object()) << groups.dump();
    const auto& content = groups["structuredContent"];
    EXPECT_EQ(content["data"].size(), 200u);
    EXPECT_EQ(content["meta"]["has_next"], true);

    ASSERT_EQ(host.link("ada@example.com").status, 307);
    host.google.expire_access_tokens();
    const auto info = host.mcp_call("google", "google_userinfo", Json::object(), host.key + ":" + host.token);
    EXPECT_EQ(info["structuredContent"]["data"]["email"], "ada@example.com") << info.dump();

    const auto failed = host.mcp_call("google", "google_userinfo", Json::object(), kMasterKey);
    EXPECT_EQ(failed["isError"], true);
    EXPECT_EQ(failed["structuredContent"]["error"], "No default Google credential is set for master-key requests on google.");
}

// An answer that cannot be read is one 502 on the route and the tool alike, naming the
// fault and the member: the client every Google plug-in shares.
TEST_F(GoogleAdminPlugin, AnUnreadableAnswerIs502NamingTheFaultAndTheMember) {
    using vesk_test::HostileJson;
    const Json request{{"email", "ada@example.com"}};
    const struct {
        const char* member;
        HostileJson kind;
        std::string fault;
    } cases[] = {
        {"/groups/3/name", HostileJson::kDeep,
         "nested deeper than 1024 levels at groups[3].name[0][0][0][0][0]...[0][0][0]"},
        {"/groups/0/adminCreated", HostileJson::kHugeNumber, "a number out of range at groups[0].adminCreated"},
        {"/groups/1/id", HostileJson::kHugeNegative, "a number out of range at groups[1].id"},
        {"/nextPageToken", HostileJson::kInvalidUtf8, "invalid UTF-8 at nextPageToken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        const std::string detail = "Google's admin API answer could not be read: " + c.fault;
        host.google.answer_hostile_json("/admin/directory/v1/groups", c.member, c.kind);
        const auto answer = list(request, GoogleHost::master());
        EXPECT_EQ(answer.status, 502);
        EXPECT_EQ(answer.body.value("detail", std::string()), detail);

        host.google.answer_hostile_json("/admin/directory/v1/groups", c.member, c.kind);
        const auto tool = host.mcp_call("google_admin", "google_admin_list_groups", Json{{"request", request}}, kMasterKey);
        EXPECT_EQ(tool.value("isError", false), true);
        EXPECT_EQ(tool["structuredContent"].value("error", std::string()), detail);
        EXPECT_EQ(tool.dump().find("json.exception"), std::string::npos);
    }
}

}  // namespace
}  // namespace google_test
