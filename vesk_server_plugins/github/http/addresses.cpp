#include "vesk_server_plugins/github/http/addresses.hpp"

namespace vesk_server_plugins::github::http {

GithubAddresses GithubAddresses::from_config(const vesk_core::ConfigService& config) {
    GithubAddresses addresses;
    const auto read = [&](const common::Setting& setting, std::string& target) {
        auto value = common::read_configured(&config, setting);
        if (!value) return;
        while (value->size() > 1 && value->back() == '/') value->pop_back();
        target = std::move(*value);
    };
    read(kApiUrl, addresses.api_url);
    read(kGraphqlUrl, addresses.graphql_url);
    read(kWebUrl, addresses.web_url);
    return addresses;
}

}  // namespace vesk_server_plugins::github::http
