#pragma once
// The tool-hub plug-ins the factory makes from the fake hub, on the shared plug-in test
// host: "github" (OAuth2) with three tools and two functions whose keys are no routes,
// and "notes" (no authentication) with one tool.
#include <httplib.h>

#include <functional>
#include <string>

#include "fakes/acidev_server.hpp"
#include "support/plugin_host.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/acidev/factory.hpp"

namespace acidev_test {

using vesk_core::Json;
using Answer = vesk_test::HostAnswer;

inline constexpr const char* kCallback = "https://app.example/linked";

inline Json create_issue_function() {
    return Json::parse(R"({
        "name": "GITHUB__CREATE_ISSUE",
        "description": "Create an issue.",
        "input_schema": {
            "type": "object",
            "properties": {
                "title": {"type": "string", "description": "Issue title."},
                "body": {"type": ["string", "null"]},
                "labels": {"type": "array", "items": {"type": "string"}},
                "priority": {"type": "integer", "default": 3},
                "assignee": {"type": "object", "properties": {"login": {"type": "string"}}}
            },
            "required": ["title"]
        }})");
}

// The fake comes first, so it is up before the plug-ins and down after them. `more`
// adds to the hub before the plug-ins are made.
struct FakeHubHolder {
    explicit FakeHubHolder(const std::function<void(vesk_test::FakeAcidevServer&)>& more) {
        hub.add_app("GITHUB", {"oauth2"});
        hub.add_app("NOTES", {"no_auth"});
        hub.add_function("GITHUB", create_issue_function());
        hub.add_function("GITHUB", Json{{"name", "GITHUB__LIST_REPOS"}, {"description", "List repositories."},
                                        {"input_schema", {{"type", "object"}, {"properties", Json::object()}}}});
        hub.add_function("GITHUB", Json{{"name", "GITHUB__Get.Me"}});
        hub.add_function("GITHUB", Json{{"name", "GITHUB__FILES/{PATH}"}, {"description", "Not a route."}});
        hub.add_function("GITHUB", Json{{"name", "GITHUB__INTEGRATIONS"}, {"description", "Would shadow linking."}});
        hub.add_function("NOTES", Json{{"name", "NOTES__ADD_NOTE"},
                                       {"description", "Add a note."},
                                       {"input_schema", {{"type", "object"},
                                                         {"properties", {{"text", {{"type", "string"}}}}},
                                                         {"required", {"text"}}}}});
        if (more) more(hub);
    }
    vesk_test::FakeAcidevServer hub;
};

class AcidevHost : public FakeHubHolder, public vesk_test::PluginTestHost {
public:
    explicit AcidevHost(const std::function<void(vesk_test::FakeAcidevServer&)>& more = {})
        : FakeHubHolder(more), vesk_test::PluginTestHost(options(hub)) {
        config->set_override("VESK_API_URL", base_url());
        wait_for_loads();
    }

    // The OAuth2 link of the caller's github account: start, the hub's consent, the
    // browser's return to our callback. Gives the callback's answer.
    Answer link_github(const httplib::Headers& headers) {
        const auto started = call("POST", "/connectors/github/integrations", headers, Json{{"callback_url", kCallback}});
        const std::string consent = started.body["data"]["url"].get<std::string>();
        httplib::Client browser(consent.substr(0, consent.find('/', 7)));
        const auto at_hub = answer_of(browser.Get(consent.substr(consent.find('/', 7))));
        httplib::Client back("127.0.0.1", port);
        return answer_of(back.Get(at_hub.location.substr(base_url().size())));
    }

private:
    static vesk_test::PluginHostOptions options(const vesk_test::FakeAcidevServer& hub) {
        vesk_test::PluginHostOptions out;
        out.settings = hub.settings();
        vesk_core::ConfigService config;
        for (const auto& [name, value] : out.settings) config.set_override(name, value);
        out.classes = vesk_server_plugins::acidev::AcidevPluginFactory(&config).generate_plugins();
        return out;
    }
};

}  // namespace acidev_test
