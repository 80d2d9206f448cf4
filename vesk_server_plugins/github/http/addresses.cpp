#include "vesk_server_plugins/github/http/addresses.hpp"

#include "vesk_core/config/config_service.hpp"

namespace vesk_server_plugins::github::http {

GithubAddresses GithubAddresses::from_config(const vesk_core::ConfigService& config) {
    GithubAddresses addresses;
    const auto read = [&](const char* key, std::string& target) {
        auto value = config.get_string(key);
        if (!value || value->empty()) return;
        while (value->size() > 1 && value->back() == '/') value->pop_back();
        target = std::move(*value);
    };
    read(kApiUrlKey, addresses.api_url);
    read(kGraphqlUrlKey, addresses.graphql_url);
    read(kWebUrlKey, addresses.web_url);
    return addresses;
}

}  // namespace vesk_server_plugins::github::http
