#pragma once
// The Docs plug-in on the shared plug-in test host, against the fake Google server with
// its Docs and Drive: a linked account of the host's end user, master-key requests and
// what reached Google.
#include <httplib.h>

#include <map>
#include <string>
#include <vector>

#include "vesk_server_plugins/google/google_host.hpp"
#include "vesk_server_plugins/google_docs/plugin.hpp"

namespace docs_test {

using vesk_core::Json;
using Answer = vesk_test::HostAnswer;

inline constexpr const char* kDocsMasterKey = "docs-master-key";
inline constexpr const char* kDocsBase = "/connectors/google_docs";
inline constexpr const char* kDocsMime = "application/vnd.google-apps.document";

class DocsHost : public google_test::FakeGoogleHolder, public vesk_test::PluginTestHost {
public:
    explicit DocsHost(std::map<std::string, std::string> settings = {})
        : vesk_test::PluginTestHost(options(google, std::move(settings))) {
        config->set_override("VESK_API_URL", base_url());
        google.add_account(Json{{"id", "1001"}, {"email", "ada@example.com"}, {"verified_email", true}});
        google.add_account(Json{{"id", "1002"}, {"email", "grace@example.com"}, {"verified_email", true}});
    }

    vesk_server_plugins::google_docs::GoogleDocsApiPlugin& docs_plugin() {
        return plugin_as<vesk_server_plugins::google_docs::GoogleDocsApiPlugin>("google_docs");
    }

    // Links `email` through the Docs plug-in's OAuth2 flow; the callback's status.
    int link(const std::string& email = "ada@example.com") {
        const auto started =
            call("POST", std::string(kDocsBase) + "/integrations", user(), Json{{"callback_url", google_test::kCallback}});
        const std::string url = started.body["data"]["url"].get<std::string>();
        const auto query = google_test::GoogleHost::query_of(url);
        const std::string code = google.issue_code(email, query.at("redirect_uri"));
        httplib::Client browser("127.0.0.1", port);
        const auto path = vesk_core::http_client::with_query(
            std::string(kDocsBase) + "/success-authorize-callback",
            {{"state", query.at("state")}, {"code", code}, {"scope", "openid email"}});
        return answer_of(browser.Get(path.c_str())).status;
    }

    Answer post(const std::string& route, const Json& body = Json::object()) {
        return call("POST", std::string(kDocsBase) + route, user(), body);
    }

    // A tool call on the Docs MCP server as the linked end user: the tool's result.
    Json tool(const std::string& name, const Json& request) {
        Json arguments = Json::object();
        arguments["request"] = request;
        return mcp_call("google_docs", "google_docs_" + name, arguments, key + ":" + token);
    }

    // The requests that reached one Google API ("/v1/documents", "/drive/v3/", ...).
    std::vector<vesk_test::RecordedRequest> requests_to(const std::string& part) const {
        std::vector<vesk_test::RecordedRequest> out;
        for (const auto& request : google.requests()) {
            if (request.path.find(part) != std::string::npos) out.push_back(request);
        }
        return out;
    }

private:
    static vesk_test::PluginHostOptions options(const vesk_test::FakeGoogleServer& google,
                                                std::map<std::string, std::string> settings) {
        vesk_test::PluginHostOptions out;
        out.plugins = {"google", "google_docs"};
        out.whitelisted_keys = kDocsMasterKey;
        out.settings = google.settings();
        for (auto& [key, value] : settings) out.settings[key] = std::move(value);
        return out;
    }
};

}  // namespace docs_test
