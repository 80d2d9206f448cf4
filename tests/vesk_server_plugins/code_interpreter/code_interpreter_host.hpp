#pragma once
// The code interpreter plug-in on the shared plug-in test host, against the fake E2B
// service (E2B_API_URL and E2B_SANDBOX_URL point at it). The master key runs with the
// server's sandbox key; the test user registers accounts with keys the fake knows.
#include <httplib.h>

#include <string>

#include "fakes/e2b_server.hpp"
#include "support/plugin_host.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"

namespace code_interpreter_test {

using vesk_core::Json;
using Answer = vesk_test::HostAnswer;

inline constexpr const char* kMasterKey = "ci-master-key";
inline constexpr const char* kServerSandboxKey = "e2b_server_key";
inline constexpr const char* kUserSandboxKey = "e2b_user_key";
inline constexpr const char* kPath = "/connectors/code_interpreter/execute_code";

// The fake comes first, so it is up before the plug-ins and down after them.
struct FakeE2BHolder {
    vesk_test::FakeE2BServer e2b;
};

class CodeInterpreterHost : public FakeE2BHolder, public vesk_test::PluginTestHost {
public:
    explicit CodeInterpreterHost(std::map<std::string, std::string> extra_settings = {})
        : vesk_test::PluginTestHost(options(e2b, std::move(extra_settings))) {
        e2b.add_api_key(kServerSandboxKey);
        e2b.add_api_key(kUserSandboxKey);
    }

    static httplib::Headers master() { return {{"X-Api-Key", kMasterKey}}; }

    Answer run(const Json& body, const httplib::Headers& headers) { return call("POST", kPath, headers, body); }
    Answer run_as_master(const Json& body) { return run(body, master()); }

    Answer register_key(const std::string& identifier, const std::string& key) {
        return call("POST", "/connectors/code_interpreter/integrations", user(),
                    Json{{"auth_type", "custom"}, {"configuration", {{"user_identifier", identifier}, {"api_key", key}}}});
    }

    std::optional<vesk_core::store::ThirdPartyIntegrationAuth> stored(const std::string& identifier) const {
        return store.third_party_integration_service->get_integration(client_id, user_id, "code_interpreter",
                                                                      identifier);
    }

    // The one sandbox the last call made.
    vesk_test::E2BSandboxRecord only_sandbox() const {
        const auto all = e2b.sandboxes();
        if (all.size() != 1) throw std::runtime_error("expected one sandbox, the fake made " + std::to_string(all.size()));
        return all.front();
    }

private:
    static vesk_test::PluginHostOptions options(const vesk_test::FakeE2BServer& e2b,
                                                std::map<std::string, std::string> extra) {
        vesk_test::PluginHostOptions out;
        out.plugins = {"code_interpreter"};
        out.whitelisted_keys = std::string(" ") + kMasterKey + " ,, other-master ";
        out.settings = e2b.settings();
        out.settings["CODE_INTERPRETER_MASTER_KEY"] = kServerSandboxKey;
        for (auto& [key, value] : extra) out.settings[key] = std::move(value);
        return out;
    }
};

}  // namespace code_interpreter_test
