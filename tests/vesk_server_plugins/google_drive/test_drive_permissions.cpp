// The Drive permission routes over HTTP against the fake Drive: the grant body, the
// notification rule, shared-drive files without owners, the empty update body, deletion
// and the list shaping.
#include <gtest/gtest.h>

#include "drive_host.hpp"

namespace drive_test {

// Shares one file through the permission routes and checks what reaches the fake Drive and what
// comes back. A grant is more than one request: the file's owners are read first, because the
// notification flag depends on the owner's domain, and only then is the permission created.
// last_create() therefore picks the creating request out of the log. The fixture links an account,
// adds the file and then clears the log, in that order, so tests can count requests exactly.
class DrivePermissions : public ::testing::Test {
protected:
    DrivePermissions() {
        EXPECT_EQ(host.link(), 307);
        file_id = host.drive().add_file(Json{{"name", "shared.txt"}}, "x");
        host.google.clear_requests();
    }

    // The last permissions.create that reached Drive.
    vesk_test::RecordedRequest last_create() const {
        // Later matches overwrite earlier ones, so the last create wins, and a blank record comes
        // back when there is none. The search covers the whole log: after a call that created
        // nothing it still returns the create of an earlier call. Tests that expect no create
        // count the requests instead.
        vesk_test::RecordedRequest found;
        for (const auto& sent : host.drive_requests()) {
            if (sent.method == "POST" && sent.path.find("/permissions") != std::string::npos) found = sent;
        }
        return found;
    }

    DriveHost host;
    std::string file_id;
};

TEST_F(DrivePermissions, TheNotificationRuleFollowsTypeAndOwnerDomain) {
    struct Case {
        const char* type;
        const char* email;
        // Null stands for a member left out of the request body; the loop below does not add it.
        Json send_notification_email;
        std::optional<std::string> sent;  // sendNotificationEmail as it reached Drive
    };
    // The owner is ada@example.com.
    const std::vector<Case> cases{
        {"user", "bob@example.com", false, "false"},
        {"user", "bob@example.com", nullptr, std::nullopt},
        {"user", "bob@example.com", true, "true"},
        {"user", "bob@other.org", false, "true"},
        {"group", "team@EXAMPLE.com", false, "true"},   // letter case counts
        {"user", "bob", false, "true"},                  // no domain at all
        {"domain", "example.com", true, "false"},
        {"anyone", "", true, "false"},
    };
    for (const auto& c : cases) {
        Json body{{"file_id", file_id}, {"role", "reader"}, {"type", c.type}, {"email_address", c.email}};
        if (!c.send_notification_email.is_null()) body["send_notification_email"] = c.send_notification_email;
        const auto answer = host.post("/create_permission", body);
        const auto sent = last_create();
        // Adds the request body to each failure message in this round, since the rows share the
        // same expectations.
        SCOPED_TRACE(body.dump());
        // Comparing with an optional covers both outcomes: a given value must match, and nullopt
        // means the parameter must be absent, not empty.
        EXPECT_EQ(sent.query_param("sendNotificationEmail"), c.sent);
        if (std::string(c.type) == "user" && std::string(c.email) == "bob") continue;  // Drive judges the address
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
    }
}

TEST_F(DrivePermissions, TheGrantBodyNamesTheGranteeByTypeAndOmitsEmptyMembers) {
    const auto anyone = host.post("/create_permission", Json{{"file_id", file_id}, {"role", "reader"}, {"type", "anyone"},
                                                              {"email_address", "ignored@example.com"},
                                                              {"allow_file_discovery", false}, {"view", ""},
                                                              {"expiration_time", ""}});
    ASSERT_EQ(anyone.status, 200) << anyone.body.dump();
    // For anyone the address is ignored rather than refused. The empty view and expiration_time
    // are dropped, but allow_file_discovery stays: false is a value, not an empty member.
    EXPECT_EQ(Json::parse(last_create().body), Json({{"role", "reader"}, {"type", "anyone"}, {"allowFileDiscovery", false}}));
    EXPECT_EQ(anyone.body["data"]["type"], "anyone");

    const auto domain = host.post("/create_permission",
                                  Json{{"file_id", file_id}, {"role", "fileOrganizer"}, {"type", "domain"}, {"email_address", "example.com"}});
    // The same input member, email_address, is sent as "domain" for a domain grant and as
    // "emailAddress" for a user below.
    EXPECT_EQ(Json::parse(last_create().body), Json({{"role", "fileOrganizer"}, {"type", "domain"}, {"domain", "example.com"}}));
    (void)domain;

    const auto user = host.post("/create_permission", Json{{"file_id", file_id}, {"role", "writer"}, {"type", "user"},
                                                            {"email_address", "bob@example.com"},
                                                            {"expiration_time", "2099-01-01T00:00:00Z"}});
    ASSERT_EQ(user.status, 200) << user.body.dump();
    EXPECT_EQ(Json::parse(last_create().body), Json({{"role", "writer"}, {"type", "user"},
                                                    {"emailAddress", "bob@example.com"},
                                                    {"expirationTime", "2099-01-01T00:00:00Z"}}));
    EXPECT_EQ(user.body["data"]["email_address"], "bob@example.com");
}

TEST_F(DrivePermissions, AMissingGranteeIs400WithoutAnyDriveCall) {
    for (const char* type : {"user", "group", "domain"}) {
        // A null here means the key is left out of the body, so each type is tried both without
        // the member and with an empty one: six requests in all.
        for (const Json& email : {Json(nullptr), Json("")}) {
            Json body{{"file_id", file_id}, {"role", "reader"}, {"type", type}};
            if (!email.is_null()) body["email_address"] = email;
            const auto answer = host.post("/create_permission", body);
            // 400 and not 422: each member is valid by itself, and only the combination of type
            // and missing address is refused.
            EXPECT_EQ(answer.status, 400) << body.dump();
            EXPECT_EQ(answer.body["detail"], "Field email_address is required when type is not 'anyone'");
        }
    }
    // Not even the owner lookup was sent, so this check has to run before it.
    EXPECT_TRUE(host.drive_requests().empty());
}

TEST_F(DrivePermissions, SharedDriveFilesCanBeSharedThoughTheyHaveNoOwner) {
    // The driveId member marks the file as belonging to a shared drive. Such a file has no owner,
    // so the linked account is given access by an explicit permission on the next line.
    const auto shared = host.drive().add_file(Json{{"name", "team.txt"}, {"driveId", "0ATeamDrive"}}, "x");
    host.drive().add_permission(shared, Json{{"type", "user"}, {"role", "organizer"}, {"emailAddress", "ada@example.com"}});
    // Clears the log again so that the count of two below covers the grant alone.
    host.google.clear_requests();
    const auto granted = host.post("/create_permission", Json{{"file_id", shared}, {"type", "user"}, {"role", "reader"},
                                                               {"email_address", "bob@other.org"},
                                                               {"supports_all_drives", true},
                                                               {"send_notification_email", false}});
    ASSERT_EQ(granted.status, 200) << granted.body.dump();
    const auto sent = host.drive_requests();
    // ASSERT guards the indexing below. The first request is the owner lookup, the second the
    // create.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].query_param("fields"), "owners");
    // The lookup must pass on the caller's supportsAllDrives as well; without it Drive would not
    // find the file and the grant would fail before the create.
    EXPECT_EQ(sent[0].query_param("supportsAllDrives"), "true");
    // No owner to compare with: the caller's choice stands.
    EXPECT_EQ(sent[1].query_param("sendNotificationEmail"), "false");

    // Without supportsAllDrives Drive does not find the file: its 404 comes back and
    // nothing is created.
    host.google.clear_requests();
    const auto refused = host.post("/create_permission", Json{{"file_id", shared}, {"role", "reader"}, {"type", "anyone"}});
    EXPECT_EQ(refused.status, 404) << refused.body.dump();
    // A grant that goes through takes two requests; one means the call stopped at its first.
    EXPECT_EQ(host.drive_requests().size(), 1u);
}

TEST_F(DrivePermissions, UpdateSendsAnEmptyBodyDeleteSendsNoFieldsListPages) {
    const auto created = host.post("/create_permission", Json{{"file_id", file_id}, {"type", "user"}, {"role", "reader"},
                                                               {"email_address", "bob@example.com"}});
    const auto permission_id = created.body["data"]["id"].get<std::string>();

    // remove_expiration is a query parameter, not a body member, and false is sent as such. With
    // no other change the body is an empty JSON object, unlike the folder update, which sends no
    // body.
    const auto untouched = host.post("/update_permission", Json{{"file_id", file_id}, {"permission_id", permission_id},
                                                                 {"remove_expiration", false}});
    ASSERT_EQ(untouched.status, 200) << untouched.body.dump();
    auto sent = host.drive_requests().back();
    EXPECT_EQ(sent.method, "PATCH");
    EXPECT_EQ(Json::parse(sent.body), Json::object());
    EXPECT_EQ(sent.query_param("removeExpiration"), "false");
    const auto promoted = host.post("/update_permission", Json{{"file_id", file_id}, {"permission_id", permission_id},
                                                                {"role", "commenter"}});
    EXPECT_EQ(promoted.body["data"]["role"], "commenter");

    const auto got = host.post("/get_permission", Json{{"file_id", file_id}, {"permission_id", permission_id}});
    EXPECT_EQ(got.body["data"]["email_address"], "bob@example.com");

    // The file now has two permissions, the owner's and bob's, so a page size of 1 gives exactly
    // two pages.
    const auto first = host.post("/list_permissions", Json{{"file_id", file_id}, {"page_size", 1}});
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["data"].size(), 1u);
    ASSERT_EQ(first.body["meta"]["has_next"], true);
    const auto rest = host.post("/list_permissions", Json{{"file_id", file_id}, {"page_size", 1},
                                                           {"page_token", first.body["meta"]["forwards_cursor"]}});
    // The second page is the last, so its cursor is null.
    EXPECT_EQ(rest.body["meta"], Json({{"has_next", false}, {"forwards_cursor", nullptr}}));

    const auto deleted = host.post("/delete_permission", Json{{"file_id", file_id}, {"permission_id", permission_id}});
    ASSERT_EQ(deleted.status, 200) << deleted.body.dump();
    EXPECT_EQ(deleted.body["data"], Json::object());
    sent = host.drive_requests().back();
    EXPECT_EQ(sent.method, "DELETE");
    // A deletion returns no resource, so no field mask is asked for, and the caller gets an empty
    // object as data.
    EXPECT_FALSE(sent.has_query_param("fields"));
    EXPECT_EQ(host.drive().permissions(file_id).size(), 1u);  // the owner's

    // A list answer with neither permissions nor a token is shaped to an empty array and has_next
    // false. The token is absent here; an empty one would be a different case.
    host.drive().fail_next(200, R"({"kind": "drive#permissionList"})");
    const auto bare = host.post("/list_permissions", Json{{"file_id", file_id}});
    EXPECT_EQ(bare.body["data"], Json::array());
    EXPECT_EQ(bare.body["meta"]["has_next"], false);
}

TEST_F(DrivePermissions, ToolCallsShareAndReportTheirErrors) {
    const auto api_key = host.key + ":" + host.token;
    const auto shared = host.mcp_call("google_drive", "google_drive_create_permission",
                                      Json{{"request", {{"file_id", file_id}, {"role", "reader"}, {"type", "anyone"}}}}, api_key);
    EXPECT_EQ(shared["structuredContent"]["data"]["type"], "anyone") << shared.dump();
    // The same rule as over HTTP: a user grant without an address is refused. Here the message
    // stands in structuredContent under "error" instead of detail.
    const auto refused = host.mcp_call("google_drive", "google_drive_create_permission",
                                       Json{{"request", {{"file_id", file_id}, {"role", "reader"}, {"type", "user"}}}}, api_key);
    EXPECT_EQ(refused["isError"], true);
    EXPECT_EQ(refused["structuredContent"]["error"], "Field email_address is required when type is not 'anyone'");
}

}  // namespace drive_test
