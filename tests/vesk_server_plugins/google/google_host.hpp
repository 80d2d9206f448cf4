#pragma once
// The Google plug-ins on the shared plug-in test host, against the fake Google server
// (every Google address setting points at it).
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/google_server.hpp"
#include "support/plugin_host.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/google/plugin.hpp"
#include "vesk_server_plugins/google_admin/plugin.hpp"

namespace google_test {

using vesk_core::Json;
using Answer = vesk_test::HostAnswer;

inline constexpr const char* kMasterKey = "google-master-key";
inline constexpr const char* kCallback = "https://app.example/linked";

// The error text of a tool call's result; the test fails when the call did not fail.
inline std::string tool_error(const Json& result) {
    EXPECT_EQ(result.value("isError", false), true) << result.dump();
    return result.value("structuredContent", Json::object()).value("error", std::string());
}

// The fake comes first, so it is up before the plug-ins and down after them.
struct FakeGoogleHolder {
    vesk_test::FakeGoogleServer google;
};

class GoogleHost : public FakeGoogleHolder, public vesk_test::PluginTestHost {
public:
    GoogleHost() : vesk_test::PluginTestHost(options(google)) {
        config->set_override("VESK_API_URL", base_url());
        google.add_account(Json{{"id", "1001"},
                                {"email", "ada@example.com"},
                                {"verified_email", true},
                                {"name", "Ada Lovelace"},
                                {"givenName", "Ada"}});
        google.add_account(Json{{"id", "1002"}, {"email", "grace@example.com"}, {"verified_email", true}});
    }

    vesk_server_plugins::google::GoogleApiPlugin& google_plugin() {
        return plugin_as<vesk_server_plugins::google::GoogleApiPlugin>("google");
    }

    static httplib::Headers master() { return {{"X-Api-Key", kMasterKey}}; }

    // The query parameters of an address, decoded.
    static std::map<std::string, std::string> query_of(const std::string& url) {
        httplib::Params params;
        httplib::detail::parse_query_text(url.substr(url.find('?') + 1), params);
        return {params.begin(), params.end()};
    }

    std::string redirect_uri(const std::string& plugin = "google") const {
        return base_url() + "/connectors/" + plugin + "/success-authorize-callback";
    }

    // POST /integrations, then the consent of `email` at Google, then the browser's
    // arrival at our callback route; that route's answer.
    Answer link(const std::string& email, bool with_refresh_token = true) {
        const auto started = call("POST", "/connectors/google/integrations", user(), Json{{"callback_url", kCallback}});
        const std::string url = started.body["data"]["url"].get<std::string>();
        const auto query = query_of(url);
        const std::string code = google.issue_code(email, query.at("redirect_uri"), with_refresh_token);
        return arrive({{"state", query.at("state")}, {"code", code}, {"scope", "openid email"}});
    }
    Answer arrive(const std::vector<std::pair<std::string, std::string>>& query, const std::string& plugin = "google") {
        httplib::Client browser("127.0.0.1", port);
        const auto path =
            vesk_core::http_client::with_query("/connectors/" + plugin + "/success-authorize-callback", query);
        return answer_of(browser.Get(path.c_str()));
    }

    std::optional<vesk_core::store::ThirdPartyIntegrationAuth> stored(const std::string& email,
                                                                      const std::string& connector = "google") const {
        return store.third_party_integration_service->get_integration(client_id, user_id, connector, email);
    }

private:
    static vesk_test::PluginHostOptions options(const vesk_test::FakeGoogleServer& google) {
        vesk_test::PluginHostOptions out;
        out.plugins = {"google", "google_admin"};
        // The master key is listed with blanks and an empty entry, as operators write it.
        out.whitelisted_keys = std::string(" ") + kMasterKey + " ,";
        out.settings = google.settings();
        return out;
    }
};

}  // namespace google_test
