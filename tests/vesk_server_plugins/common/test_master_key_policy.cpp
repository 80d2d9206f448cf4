// What a master-key caller gets from each plug-in: the rule the plug-in gives its base,
// and the answer of one master-key call on one of its routes, served as `vesk serve`
// serves it (no default credential set by a host program) unless the row sets one.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "fakes/acidev_server.hpp"
#include "fakes/e2b_server.hpp"
#include "fakes/github_server.hpp"
#include "fakes/google_server.hpp"
#include "support/plugin_host.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/acidev/factory.hpp"
#include "vesk_server_plugins/common/helper/header.hpp"
#include "vesk_server_plugins/common/helper/master_key_policy.hpp"
#include "vesk_server_plugins/common/plugin.hpp"
#include "vesk_server_plugins/common/remote/plugin.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"

namespace {

using vesk_core::Json;
using vesk_server_plugins::common::helper::MasterKeyPolicy;
using Grant = vesk_server_plugins::common::helper::MasterKeyRule::Grant;

constexpr const char* kMasterKey = "policy-master-key";
constexpr const char* kSandboxKey = "e2b_server_key";
const std::string kNotAClient(vesk_server_plugins::common::helper::HeaderHelper::NOT_A_CLIENT);

// The outside services a master-key call may reach; up before the host, down after it.
struct Services {
    Services() {
        github.add_user("vesk-server", 1);
        github_token = github.issue_token("vesk-server");
        google.add_account(Json{{"id", "1001"}, {"email", "grace@example.com"}, {"verified_email", true}});
        e2b.add_api_key(kSandboxKey);
        hub.add_app("NOTES", {"no_auth"});
        hub.add_function("NOTES", Json{{"name", "NOTES__ADD_NOTE"},
                                       {"input_schema", {{"type", "object"}, {"properties", {{"text", {{"type", "string"}}}}}}}});
    }

    vesk_test::FakeGithubServer github;
    std::string github_token;
    vesk_test::FakeGoogleServer google;
    vesk_test::FakeE2BServer e2b;
    vesk_test::FakeAcidevServer hub;
};

struct MasterKeyCase {
    std::string name;
    std::string plugin;
    // The plug-in's rule.
    Grant grant;
    int refusal_status;
    std::string refusal_text;
    // One master-key call and its answer ("" detail: not looked at).
    std::string path;
    Json body;
    int status;
    std::string detail;
    // Settings before the host is built.
    std::function<void(Services&, vesk_test::PluginHostOptions&)> configure = [](auto&, auto&) {};
    // What a host program does once the plug-ins are built.
    std::function<void(Services&, vesk_test::PluginTestHost&)> prepare = [](auto&, auto&) {};
    // What the outside service saw, or the rest of the answer.
    std::function<void(Services&, const vesk_test::HostAnswer&)> check = [](auto&, auto&) {};
};

// Rows print as their names.
void PrintTo(const MasterKeyCase& row, std::ostream* out) { *out << row.name; }

std::string no_default(const std::string& family, const std::string& plugin) {
    return "No default " + family + " credential is set for master-key requests on " + plugin + ".";
}

const std::string kNoGithubToken = "No default GitHub credential (GITHUB_API_KEY) is set for master-key requests on github.";

vesk_server_plugins::common::ThirdPartyIntegrationPlugin& integration_plugin(vesk_test::PluginTestHost& host,
                                                                             const std::string& name) {
    return dynamic_cast<vesk_server_plugins::common::ThirdPartyIntegrationPlugin&>(host.plugin(name));
}

const MasterKeyPolicy& policy_of(vesk_test::PluginTestHost& host, const std::string& name) {
    auto& plugin = host.plugin(name);
    if (auto* remote = dynamic_cast<vesk_server_plugins::common::remote::RemoteServerPlugin*>(&plugin)) {
        return *remote->master_key_policy();
    }
    return *integration_plugin(host, name).master_key_policy();
}

void github_settings(Services& services, vesk_test::PluginHostOptions& options) {
    options.settings = services.github.settings();
    options.settings["GITHUB_API_KEY"] = "";
}

const Json kRepository{{"owner", "octo"}, {"repo", "hello"}};

const std::vector<MasterKeyCase> kCases{
    {.name = "GithubWithoutAServerToken", .plugin = "github", .grant = Grant::DefaultCredential,
     .refusal_status = 503, .refusal_text = kNoGithubToken, .path = "/list_languages", .body = kRepository,
     .status = 503, .detail = kNoGithubToken, .configure = github_settings,
     .check = [](Services& services, auto&) { EXPECT_TRUE(services.github.requests().empty()); }},
    {.name = "GithubWithTheServersToken", .plugin = "github", .grant = Grant::DefaultCredential,
     .refusal_status = 503, .refusal_text = kNoGithubToken, .path = "/list_languages", .body = kRepository,
     .status = 0, .detail = "",
     .configure =
         [](Services& services, vesk_test::PluginHostOptions& options) {
             github_settings(services, options);
             options.settings["GITHUB_API_KEY"] = services.github_token;
         },
     .check =
         [](Services& services, const vesk_test::HostAnswer& answer) {
             EXPECT_NE(answer.status, 503);
             const auto seen = services.github.requests();
             ASSERT_FALSE(seen.empty());
             for (const auto& request : seen) EXPECT_EQ(request.header("authorization"), "Bearer " + services.github_token);
         }},
    {.name = "GoogleWithoutADefaultCredential", .plugin = "google", .grant = Grant::DefaultCredential,
     .refusal_status = 503, .refusal_text = no_default("Google", "google"), .path = "/userinfo", .body = Json::object(),
     .status = 503, .detail = no_default("Google", "google")},
    {.name = "GoogleWithTheDefaultCredentialAHostSets", .plugin = "google", .grant = Grant::DefaultCredential,
     .refusal_status = 503, .refusal_text = no_default("Google", "google"), .path = "/userinfo", .body = Json::object(),
     .status = 200, .detail = "",
     .configure = [](Services& services, vesk_test::PluginHostOptions& options) {
         options.settings = services.google.settings();
     },
     .prepare =
         [](Services& services, vesk_test::PluginTestHost& host) {
             const auto tokens = services.google.issue_tokens("grace@example.com");
             integration_plugin(host, "google")
                 .with_authentication_scheme(std::make_shared<const vesk_server_plugins::google::auth::GoogleCredentials>(
                     tokens.access_token, tokens.refresh_token, std::nullopt, host.config));
         },
     .check =
         [](auto&, const vesk_test::HostAnswer& answer) {
             const Json::json_pointer email("/data/email");
             ASSERT_TRUE(answer.body.contains(email)) << answer.body.dump();
             EXPECT_EQ(answer.body.at(email), "grace@example.com");
         }},
    {.name = "DriveWithoutADefaultCredential", .plugin = "google_drive", .grant = Grant::DefaultCredential,
     .refusal_status = 503, .refusal_text = no_default("Google", "google_drive"), .path = "/search_files",
     .body = Json::object(), .status = 503, .detail = no_default("Google", "google_drive")},
    {.name = "DocsWithoutADefaultCredential", .plugin = "google_docs", .grant = Grant::DefaultCredential,
     .refusal_status = 503, .refusal_text = no_default("Google", "google_docs"), .path = "/list_documents",
     .body = Json::object(), .status = 503, .detail = no_default("Google", "google_docs")},
    {.name = "MailWithoutADefaultCredential", .plugin = "google_mail", .grant = Grant::DefaultCredential,
     .refusal_status = 503, .refusal_text = no_default("Google", "google_mail"), .path = "/total_email_perlabel",
     .body = Json::object(), .status = 503, .detail = no_default("Google", "google_mail")},
    // The master key skips the caller check and reaches the service account, unset here.
    {.name = "DirectoryWithTheServiceAccount", .plugin = "google_admin", .grant = Grant::ServerToken,
     .refusal_status = 0, .refusal_text = "", .path = "/list_groups", .body = Json{{"email", "ada@example.com"}},
     .status = 500, .detail = "GOOGLE_SERVICE_ACCOUNT_CREDENTIAL is not configured.",
     .configure =
         [](Services& services, vesk_test::PluginHostOptions& options) {
             options.settings = services.google.settings();
             options.settings["GOOGLE_SERVICE_ACCOUNT_CREDENTIAL"] = "";
         }},
    {.name = "KetariWithoutADefaultCredential", .plugin = "ketari", .grant = Grant::DefaultCredential,
     .refusal_status = 503, .refusal_text = no_default("Ketari", "ketari"), .path = "/userinfo", .body = Json::object(),
     .status = 503, .detail = no_default("Ketari", "ketari")},
    {.name = "CodeInterpreterWithTheServersKey", .plugin = "code_interpreter", .grant = Grant::DefaultCredential,
     .refusal_status = 0, .refusal_text = "", .path = "/execute_code", .body = Json{{"code", "print(1)"}},
     .status = 200, .detail = "",
     .configure =
         [](Services& services, vesk_test::PluginHostOptions& options) {
             options.settings = services.e2b.settings();
             options.settings["CODE_INTERPRETER_MASTER_KEY"] = kSandboxKey;
         },
     .check =
         [](Services& services, auto&) {
             const auto sandboxes = services.e2b.sandboxes();
             ASSERT_EQ(sandboxes.size(), 1u);
             EXPECT_EQ(sandboxes[0].api_key, kSandboxKey);
         }},
    {.name = "SqlRefuses", .plugin = "sql", .grant = Grant::Refusal, .refusal_status = 401,
     .refusal_text = "Master key not allowed for this module. Please use a valid client key.", .path = "/query",
     .body = Json{{"query", "SELECT 1"}}, .status = 401,
     .detail = "Master key not allowed for this module. Please use a valid client key."},
    {.name = "XRefuses", .plugin = "twitter", .grant = Grant::Refusal, .refusal_status = 403,
     .refusal_text = kNotAClient, .path = "/tweet_search", .body = Json{{"query", "a"}}, .status = 403,
     .detail = kNotAClient},
    {.name = "ToolHubRefuses", .plugin = "notes", .grant = Grant::Refusal, .refusal_status = 403,
     .refusal_text = kNotAClient, .path = "/add_note", .body = Json{{"text", "x"}}, .status = 403,
     .detail = kNotAClient,
     .configure =
         [](Services& services, vesk_test::PluginHostOptions& options) {
             options.settings = services.hub.settings();
             vesk_core::ConfigService config;
             for (const auto& [name, value] : options.settings) config.set_override(name, value);
             options.classes = vesk_server_plugins::acidev::AcidevPluginFactory(&config).generate_plugins();
         },
     .check =
         [](Services& services, auto&) {
             EXPECT_TRUE(services.hub.requests_to("/v1/functions/NOTES__ADD_NOTE/execute").empty());
         }},
};

class MasterKeyCalls : public ::testing::TestWithParam<MasterKeyCase> {};

TEST_P(MasterKeyCalls, AnswerAsThePluginsRuleSays) {
    const auto& row = GetParam();
    Services services;
    vesk_test::PluginHostOptions options;
    options.whitelisted_keys = kMasterKey;
    row.configure(services, options);
    if (options.classes.empty()) options.plugins = {row.plugin};
    vesk_test::PluginTestHost host(options);
    host.wait_for_loads();

    const auto& rule = policy_of(host, row.plugin).rule();
    EXPECT_EQ(rule.grant(), row.grant);
    EXPECT_EQ(rule.status(), row.refusal_status);
    EXPECT_EQ(rule.text(), row.refusal_text);

    row.prepare(services, host);
    const auto answer = host.call("POST", "/connectors/" + row.plugin + row.path, {{"X-Api-Key", kMasterKey}}, row.body);
    if (row.status != 0) {
        EXPECT_EQ(answer.status, row.status) << answer.body.dump();
    }
    if (!row.detail.empty()) {
        EXPECT_EQ(answer.body["detail"], row.detail) << answer.body.dump();
    }
    row.check(services, answer);
}

INSTANTIATE_TEST_SUITE_P(EveryPlugin, MasterKeyCalls, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
