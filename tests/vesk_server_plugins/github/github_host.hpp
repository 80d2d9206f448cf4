#pragma once
// The GitHub plug-in on the shared plug-in test host, against the fake GitHub (every
// GitHub address setting points at it).
#include <httplib.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/github_server.hpp"
#include "support/plugin_host.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/plugin.hpp"

namespace github_test {

using vesk_core::Json;
using Answer = vesk_test::HostAnswer;

inline constexpr const char* kMasterKey = "github-master-key";
inline constexpr const char* kCallback = "https://app.example/linked";

// The fake comes first, so it is up before the plug-in and down after it; the server's
// own token exists before the plug-in reads GITHUB_API_KEY.
struct FakeGithubHolder {
    static constexpr const char* kServerLogin = "vesk-server";
    FakeGithubHolder() {
        github.add_user(kServerLogin, 1);
        server_token = github.issue_token(kServerLogin);
    }
    vesk_test::FakeGithubServer github;
    std::string server_token;
};

class GithubHost : public FakeGithubHolder, public vesk_test::PluginTestHost {
public:
    explicit GithubHost(std::map<std::string, std::string> extra = {},
                        std::shared_ptr<vesk_core::cache::CacheService> shared_cache = nullptr)
        : vesk_test::PluginTestHost(options(github, server_token, std::move(extra), std::move(shared_cache))) {
        config->set_override("VESK_API_URL", base_url());
        github.add_user("octocat", 583231);
        github.add_user("hubot", 480938);
    }

    vesk_server_plugins::github::GithubApiPlugin& github_plugin() {
        return plugin_as<vesk_server_plugins::github::GithubApiPlugin>("github");
    }
    static httplib::Headers master() { return {{"X-Api-Key", kMasterKey}}; }

    static std::map<std::string, std::string> query_of(const std::string& url) {
        httplib::Params params;
        httplib::detail::parse_query_text(url.substr(url.find('?') + 1), params);
        return {params.begin(), params.end()};
    }
    std::string redirect_uri() const { return base_url() + "/connectors/github/success-authorize-callback"; }

    std::string authorize_url(const httplib::Headers& headers) {
        const auto started = call("POST", "/connectors/github/integrations", headers, Json{{"callback_url", kCallback}});
        return started.body["data"]["url"].get<std::string>();
    }
    // POST /integrations, the consent of `login` at GitHub, then the browser's arrival at
    // our callback route; that route's answer.
    Answer link(const std::string& login) {
        github.set_next_login(login);
        const auto url = authorize_url(user());
        httplib::Client browser("127.0.0.1", github.port());
        const auto consent = browser.Get(url.substr(github.base_url().size()).c_str());
        const std::string back = consent->get_header_value("Location");
        return arrive_at(back.substr(base_url().size()));
    }
    Answer arrive(const std::vector<std::pair<std::string, std::string>>& query) {
        return arrive_at(vesk_core::http_client::with_query("/connectors/github/success-authorize-callback", query));
    }
    Answer arrive_at(const std::string& path) {
        httplib::Client browser("127.0.0.1", port);
        return answer_of(browser.Get(path.c_str()));
    }
    std::optional<vesk_core::store::ThirdPartyIntegrationAuth> stored(const std::string& login) const {
        return store.third_party_integration_service->get_integration(client_id, user_id, "github", login);
    }

private:
    static vesk_test::PluginHostOptions options(const vesk_test::FakeGithubServer& github, const std::string& token,
                                                std::map<std::string, std::string> extra,
                                                std::shared_ptr<vesk_core::cache::CacheService> shared_cache) {
        vesk_test::PluginHostOptions out;
        out.cache = std::move(shared_cache);
        out.plugins = {"github"};
        out.whitelisted_keys = std::string(kMasterKey) + ", other-master";
        out.settings = github.settings();
        out.settings["GITHUB_API_KEY"] = token;
        for (auto& [key, value] : extra) out.settings[key] = value;
        return out;
    }
};

}  // namespace github_test
