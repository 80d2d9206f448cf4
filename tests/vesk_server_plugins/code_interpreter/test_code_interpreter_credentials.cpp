// Which sandbox key a run of /execute_code goes with.
#include <gtest/gtest.h>

#include "code_interpreter_host.hpp"

namespace code_interpreter_test {
namespace {

const Json kBody{{"code", "print(1)"}};

// The account "work" is registered first so that there is a wrong key to pick. A master key must
// pass it over even when the x-vesk-integration header names it. The third caller, "other-master",
// comes from a list written with spaces and an empty entry, so this also shows that the list is
// split and trimmed.
TEST(CodeInterpreterCredentials, AMasterKeyRunsWithTheServersKeyWithoutAuthorizationOrIntegration) {
    CodeInterpreterHost host;
    ASSERT_EQ(host.register_key("work", kUserSandboxKey).status, 200);
    for (const httplib::Headers& headers :
         {CodeInterpreterHost::master(), httplib::Headers{{"X-Api-Key", kMasterKey}, {"x-vesk-integration", "work"}},
          httplib::Headers{{"X-Api-Key", "other-master"}}}) {
        // only_sandbox throws unless there is exactly one record, so the previous round's sandbox
        // has to go first.
        host.e2b.clear();
        const auto answer = host.run(kBody, headers);
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
        EXPECT_EQ(answer.body["data"]["status"], "success");
        EXPECT_EQ(host.only_sandbox().api_key, kServerSandboxKey);
    }
}

TEST(CodeInterpreterCredentials, OtherCallersRunWithTheSelectedOrNamedAccountsKey) {
    CodeInterpreterHost host;
    // The fake refuses keys it has not been given, so the second account's key must be added
    // before a run can use it.
    host.e2b.add_api_key("e2b_second_key");
    ASSERT_EQ(host.register_key("work", kUserSandboxKey).status, 200);
    ASSERT_EQ(host.register_key("lab", "e2b_second_key").status, 200);

    // With two accounts and none named, the run goes with "work", the first registered, and not
    // with the latest.
    ASSERT_EQ(host.run(kBody, host.user()).status, 200);
    EXPECT_EQ(host.only_sandbox().api_key, kUserSandboxKey);
    host.e2b.clear();
    ASSERT_EQ(host.run(kBody, host.user("lab")).status, 200);
    EXPECT_EQ(host.only_sandbox().api_key, "e2b_second_key");
}

TEST(CodeInterpreterCredentials, NoAccountIsRefusedWith404BeforeAnySandboxExists) {
    CodeInterpreterHost host;
    const auto none = host.run(kBody, host.user());
    EXPECT_EQ(none.status, 404);
    // With no account named, the message says DEFAULT; with one named, it gives that name, as in
    // the second refusal below.
    EXPECT_EQ(none.body["detail"],
              "Integration does not exist: No DEFAULT account found on code_interpreter. Please integrate first.");
    ASSERT_EQ(host.register_key("work", kUserSandboxKey).status, 200);
    const auto unknown = host.run(kBody, host.user("personal"));
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body["detail"],
              "Integration does not exist: No personal account found on code_interpreter. Please integrate first.");
    // Covers both refusals and the registration between them: none of these reached the sandbox
    // service.
    EXPECT_TRUE(host.e2b.requests().empty());
    // Without a bearer token a client key is no caller.
    EXPECT_EQ(host.run(kBody, {{"X-Api-Key", host.key}}).status, 401);
}

TEST(CodeInterpreterCredentials, AKeyTheServiceRefusesIsAnErrorResultWithStatus200AndNoKeyInIt) {
    CodeInterpreterHost host;
    // Registration succeeds although the fake was never given this key, so a bad key only comes to
    // light when a run is tried.
    ASSERT_EQ(host.register_key("work", "e2b_revoked_key").status, 200);
    const auto answer = host.run(kBody, host.user());
    ASSERT_EQ(answer.status, 200);
    // A failed run's data is a string holding JSON, not an object as after a success, so it has to
    // be parsed a second time.
    ASSERT_TRUE(answer.body["data"].is_string());
    const Json result = Json::parse(answer.body["data"].get<std::string>());
    EXPECT_EQ(result["status"], "error");
    EXPECT_EQ(result["error"], "Failed to create sandbox: 401: Invalid API key");
    EXPECT_EQ(result["duration_ms"], 0);
    // The whole body is searched, so the key may not turn up in any other member either.
    EXPECT_EQ(answer.body.dump().find("e2b_revoked_key"), std::string::npos);
    // No sandbox was made, so nothing is killed.
    EXPECT_TRUE(host.e2b.requests_to("/sandboxes/").empty());
    EXPECT_TRUE(host.e2b.sandboxes().empty());
}

TEST(CodeInterpreterCredentials, TheMasterKeyListIsReadAtEveryRequest) {
    CodeInterpreterHost host;
    // Shows that the key works before the list changes, so the refusal after it can only come from
    // the new list, read by the same running host.
    ASSERT_EQ(host.run_as_master(kBody).status, 200);
    ::setenv("VESK_WHITELISTED_KEYS", "another-key", 1);
    EXPECT_NE(host.run_as_master(kBody).status, 200);
    ::setenv("VESK_WHITELISTED_KEYS", kMasterKey, 1);
}

}  // namespace
}  // namespace code_interpreter_test
