#pragma once
// The Gmail plug-in on the shared plug-in test host, against the fake Google server and
// its Gmail: accounts linked through the Gmail plug-in, master-key requests, multipart
// sends, file answers and what reached Gmail.
#include <httplib.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/google/google_host.hpp"
#include "vesk_server_plugins/google_mail/plugin.hpp"

namespace mail_plugin_test {

using vesk_core::Json;
using Answer = vesk_test::HostAnswer;

inline constexpr const char* kMailMasterKey = "mail-master-key";
inline constexpr const char* kMailBase = "/connectors/google_mail";

class MailHost : public google_test::FakeGoogleHolder, public vesk_test::PluginTestHost {
public:
    // `settings` add to the fake Google's (limits a test sets, for example).
    explicit MailHost(const std::map<std::string, std::string>& settings = {})
        : vesk_test::PluginTestHost(options(google, settings)) {
        config->set_override("VESK_API_URL", base_url());
        google.add_account(Json{{"id", "1001"}, {"email", "ada@example.com"}, {"verified_email", true}});
        google.add_account(Json{{"id", "1002"}, {"email", "grace@example.com"}, {"verified_email", true}});
    }

    vesk_server_plugins::google_mail::GoogleMailApiPlugin& mail_plugin() {
        return plugin_as<vesk_server_plugins::google_mail::GoogleMailApiPlugin>("google_mail");
    }

    // The consent address POST /integrations answers.
    std::string consent_url() {
        const auto started =
            call("POST", std::string(kMailBase) + "/integrations", user(), Json{{"callback_url", google_test::kCallback}});
        return started.body["data"]["url"].get<std::string>();
    }

    // Links `email` through the Gmail plug-in's OAuth2 flow; the callback's status.
    int link(const std::string& email = "ada@example.com") {
        const auto query = google_test::GoogleHost::query_of(consent_url());
        const std::string code = google.issue_code(email, query.at("redirect_uri"));
        httplib::Client browser("127.0.0.1", port);
        const auto path = vesk_core::http_client::with_query(
            std::string(kMailBase) + "/success-authorize-callback",
            {{"state", query.at("state")}, {"code", code}, {"scope", "openid email"}});
        return answer_of(browser.Get(path.c_str())).status;
    }

    Answer post(const std::string& route, const Json& body = Json::object(),
                const std::optional<std::string>& account = std::nullopt) {
        return call("POST", std::string(kMailBase) + route, user(account), body);
    }

    Answer send_form(const std::string& route, const httplib::MultipartFormDataItems& items) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        return answer_of(client.Post((std::string(kMailBase) + route).c_str(), user(), items));
    }

    // The raw answer of a route that answers a file.
    httplib::Result post_raw(const std::string& route, const Json& body, const httplib::Headers& headers) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        return client.Post((std::string(kMailBase) + route).c_str(), headers, body.dump(), "application/json");
    }

    // A tool call on the Gmail MCP server as the linked end user: the tool's result.
    Json tool(const std::string& name, const std::optional<Json>& request = std::nullopt) {
        Json arguments = Json::object();
        if (request) arguments["request"] = *request;
        return mcp_call("google_mail", "google_mail_" + name, arguments, key + ":" + token);
    }

    // The Gmail requests that reached the fake, as "METHOD path".
    std::vector<std::string> gmail_calls() const {
        std::vector<std::string> out;
        for (const auto& request : google.requests()) {
            if (request.path.rfind("/gmail/", 0) == 0) out.push_back(request.method + " " + request.path);
        }
        return out;
    }

private:
    static vesk_test::PluginHostOptions options(const vesk_test::FakeGoogleServer& google,
                                                const std::map<std::string, std::string>& settings) {
        vesk_test::PluginHostOptions out;
        out.plugins = {"google", "google_mail"};
        out.whitelisted_keys = kMailMasterKey;
        out.settings = google.settings();
        for (const auto& [name, value] : settings) out.settings[name] = value;
        return out;
    }
};

}  // namespace mail_plugin_test
