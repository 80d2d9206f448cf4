#pragma once
// The X plug-in on the shared plug-in test host, against the fake X (every X setting
// points at it), with the accounts "ada" and "grace" and a conversation of ada's.
#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/x_server.hpp"
#include "support/plugin_host.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/twitter/plugin.hpp"

namespace x_test {

using vesk_core::Json;
using Answer = vesk_test::HostAnswer;

inline constexpr const char* kMasterKey = "x-master-key";
inline constexpr const char* kCallback = "https://app.example/linked";

struct FakeXHolder {
    explicit FakeXHolder(bool many_workers) : x(many_workers) {}
    vesk_test::FakeXServer x;
};

class XHost : public FakeXHolder, public vesk_test::PluginTestHost {
public:
    explicit XHost(bool many_workers = false) : FakeXHolder(many_workers), vesk_test::PluginTestHost(options(x)) {
        config->set_override("VESK_API_URL", base_url());
        x.add_user(Json{{"id", "11"}, {"name", "Ada Lovelace"}, {"username", "ada"}, {"location", "London"}});
        x.add_user(Json{{"id", "22"}, {"name", "Grace Hopper"}, {"username", "grace"}});
    }

    vesk_server_plugins::twitter::TwitterApiPlugin& plugin() {
        return plugin_as<vesk_server_plugins::twitter::TwitterApiPlugin>("twitter");
    }
    std::string redirect_uri() const { return base_url() + "/connectors/twitter/success-authorize-callback"; }


    std::string start_url() {
        const auto started = call("POST", "/connectors/twitter/integrations", user(), Json{{"callback_url", kCallback}});
        return started.body["data"]["url"].get<std::string>();
    }
    // The whole link of `login`: start, consent (through the fake's page), arrival.
    Answer link(const std::string& login) {
        const std::string url = start_url();
        x.provider.set_next_account(login);
        httplib::Client browser("127.0.0.1", std::stoi(x.base_url().substr(x.base_url().rfind(':') + 1)));
        const auto consent = browser.Get(url.substr(url.find("/i/oauth2/authorize")).c_str());
        const std::string back = consent->get_header_value("Location");
        return arrive_at(back.substr(back.find("/connectors/")));
    }
    Answer arrive(const std::vector<std::pair<std::string, std::string>>& query) {
        return arrive_at(vesk_core::http_client::with_query("/connectors/twitter/success-authorize-callback", query));
    }
    Answer arrive_at(const std::string& path) {
        httplib::Client browser("127.0.0.1", port);
        return answer_of(browser.Get(path.c_str()));
    }

    std::optional<vesk_core::store::ThirdPartyIntegrationAuth> stored(const std::string& identifier) const {
        return store.third_party_integration_service->get_integration(client_id, user_id, "twitter", identifier);
    }
    Json stored_form(const std::string& identifier) const { return Json::parse(stored(identifier)->auth_string); }
    void overwrite_form(const std::string& identifier, const Json& form) {
        store.third_party_integration_service->update_integration_auth(*stored(identifier), form.dump(),
                                                                       stored(identifier)->auth_scopes);
    }
    // Makes the stored access token of `identifier` expired (an hour ago, UTC).
    void expire(const std::string& identifier) {
        Json form = stored_form(identifier);
        form["expires_at"] = "2000-01-01T00:00:00+00:00";
        overwrite_form(identifier, form);
    }

private:
    static vesk_test::PluginHostOptions options(const vesk_test::FakeXServer& x) {
        vesk_test::PluginHostOptions out;
        out.plugins = {"twitter"};
        out.whitelisted_keys = kMasterKey;
        out.settings = x.settings();
        return out;
    }
};

}  // namespace x_test
