#pragma once
// The Drive plug-in on the shared plug-in test host, against the fake Google server and
// its Drive: a linked account of the host's end user, master-key requests, multipart
// uploads and what reached Drive.
#include <httplib.h>

#include <map>
#include <string>
#include <vector>

#include "vesk_server_plugins/google/google_host.hpp"
#include "vesk_server_plugins/google_drive/plugin.hpp"

namespace drive_test {

using vesk_core::Json;
using Answer = vesk_test::HostAnswer;
using vesk_test::FakeDriveStore;

inline constexpr const char* kDriveMasterKey = "drive-master-key";
inline constexpr const char* kDriveBase = "/connectors/google_drive";

class DriveHost : public google_test::FakeGoogleHolder, public vesk_test::PluginTestHost {
public:
    explicit DriveHost(std::map<std::string, std::string> settings = {})
        : vesk_test::PluginTestHost(options(google, std::move(settings))) {
        config->set_override("VESK_API_URL", base_url());
        google.add_account(Json{{"id", "1001"}, {"email", "ada@example.com"}, {"verified_email", true}});
        google.add_account(Json{{"id", "1002"}, {"email", "grace@example.com"}, {"verified_email", true}});
    }

    vesk_server_plugins::google_drive::GoogleDriveApiPlugin& drive_plugin() {
        return plugin_as<vesk_server_plugins::google_drive::GoogleDriveApiPlugin>("google_drive");
    }
    FakeDriveStore& drive() { return google.drive(); }

    static httplib::Headers master() { return {{"X-Api-Key", kDriveMasterKey}}; }

    // Links `email` for the host's end user through the Drive plug-in's OAuth2 flow; the
    // callback's status (307 when linked).
    int link(const std::string& email = "ada@example.com") {
        const auto started =
            call("POST", std::string(kDriveBase) + "/integrations", user(), Json{{"callback_url", google_test::kCallback}});
        const std::string url = started.body["data"]["url"].get<std::string>();
        const auto query = google_test::GoogleHost::query_of(url);
        const std::string code = google.issue_code(email, query.at("redirect_uri"));
        httplib::Client browser("127.0.0.1", port);
        const auto path = vesk_core::http_client::with_query(
            std::string(kDriveBase) + "/success-authorize-callback",
            {{"state", query.at("state")}, {"code", code}, {"scope", "openid email"}});
        return answer_of(browser.Get(path.c_str())).status;
    }

    // POST <route> of the Drive plug-in with a JSON body, as the linked end user.
    Answer post(const std::string& route, const Json& body = Json::object()) {
        return call("POST", std::string(kDriveBase) + route, user(), body);
    }
    // The same with a multipart form.
    Answer upload(const std::string& route, const httplib::MultipartFormDataItems& items) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        return answer_of(client.Post((std::string(kDriveBase) + route).c_str(), user(), items));
    }

    std::optional<vesk_core::store::ThirdPartyIntegrationAuth> stored(const std::string& email,
                                                                      const std::string& connector) const {
        return store.third_party_integration_service->get_integration(client_id, user_id, connector, email);
    }

    // The requests that reached Drive's API (metadata and upload paths), in order.
    std::vector<vesk_test::RecordedRequest> drive_requests() const {
        std::vector<vesk_test::RecordedRequest> out;
        for (const auto& request : google.requests()) {
            if (request.path.find("/drive/v3/") != std::string::npos) out.push_back(request);
        }
        return out;
    }

private:
    static vesk_test::PluginHostOptions options(const vesk_test::FakeGoogleServer& google,
                                                std::map<std::string, std::string> settings) {
        vesk_test::PluginHostOptions out;
        out.plugins = {"google", "google_drive"};
        out.whitelisted_keys = kDriveMasterKey;
        out.settings = google.settings();
        for (auto& [key, value] : settings) out.settings[key] = std::move(value);
        return out;
    }
};

}  // namespace drive_test
