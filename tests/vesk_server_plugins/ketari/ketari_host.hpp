#pragma once
// The ketari plug-in on the shared plug-in test host, against the fake ketari service
// (every ketari setting points at it), with two users of tenant "acme" and one of
// tenant "globex".
#include <httplib.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/ketari_server.hpp"
#include "support/plugin_host.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/ketari/plugin.hpp"

namespace ketari_test {

using vesk_core::Json;
using Answer = vesk_test::HostAnswer;

inline constexpr const char* kMasterKey = "ketari-master-key";
inline constexpr const char* kCallback = "https://app.example/linked";
// The user lookup the userinfo route makes (API version v1).
inline constexpr const char* kMe = "/v1/users/me";

inline Json ada_record() {
    return Json{{"id", "u-1"},
                {"email", "ada@example.com"},
                {"username", "ada"},
                {"employee", {{"id", "e-1"}, {"name", "Ada Lovelace"}, {"salary", 100}}},
                {"roles", {{{"id", "r-1"}, {"name", "admin"}, {"active", true}}}},
                {"created_at", "2024-01-01"}};
}

// The fake comes first, so it is up before the plug-ins and down after them.
struct FakeKetariHolder {
    vesk_test::FakeKetariServer ketari;
};

class KetariHost : public FakeKetariHolder, public vesk_test::PluginTestHost {
public:
    KetariHost() : vesk_test::PluginTestHost(options(ketari)) {
        config->set_override("VESK_API_URL", base_url());
        ketari.add_user("acme", ada_record());
        ketari.add_user("acme", Json{{"id", "u-2"}, {"email", "grace@example.com"}, {"username", "grace"},
                                     {"roles", Json::array()}});
        ketari.add_user("globex", Json{{"id", "g-1"}, {"email", "ada@example.com"}, {"username", "ada.g"},
                                       {"employee", nullptr}, {"roles", Json::array()}});
    }

    vesk_server_plugins::ketari::KetariPlugin& ketari_plugin() {
        return plugin_as<vesk_server_plugins::ketari::KetariPlugin>("ketari");
    }

    static httplib::Headers master() { return {{"X-Api-Key", kMasterKey}}; }

    std::string redirect_uri() const { return base_url() + "/connectors/ketari/success-authorize-callback"; }


    // POST /integrations and the state it issued.
    std::string start_link() {
        const auto started = call("POST", "/connectors/ketari/integrations", user(), Json{{"callback_url", kCallback}});
        return query_value(started.body["data"]["url"].get<std::string>(), "state");
    }
    // The whole link: start, consent of `email` at `tenant`, the browser's arrival.
    Answer link(const std::string& email, const std::string& tenant) {
        const std::string state = start_link();
        const std::string code = ketari.issue_code(email, tenant, redirect_uri());
        return arrive({{"state", state}, {"code", code}, {"tenant", tenant}});
    }
    Answer arrive(const std::vector<std::pair<std::string, std::string>>& query) {
        httplib::Client browser("127.0.0.1", port);
        const auto path = vesk_core::http_client::with_query("/connectors/ketari/success-authorize-callback", query);
        return answer_of(browser.Get(path.c_str()));
    }

    std::optional<vesk_core::store::ThirdPartyIntegrationAuth> stored(const std::string& identifier) const {
        return store.third_party_integration_service->get_integration(client_id, user_id, "ketari", identifier);
    }
    Json stored_form(const std::string& identifier) const { return Json::parse(stored(identifier)->auth_string); }
    // Replaces the stored form of a linked account as it is.
    void overwrite_form(const std::string& identifier, const std::string& auth_string) {
        store.third_party_integration_service->update_integration_auth(*stored(identifier), auth_string, {""});
    }

private:
    static vesk_test::PluginHostOptions options(const vesk_test::FakeKetariServer& ketari) {
        vesk_test::PluginHostOptions out;
        out.plugins = {"ketari"};
        out.whitelisted_keys = std::string(" ") + kMasterKey + " ,, other-master ";
        out.settings = ketari.settings();
        return out;
    }
};

}  // namespace ketari_test
