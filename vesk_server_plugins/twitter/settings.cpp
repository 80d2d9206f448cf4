#include "vesk_server_plugins/twitter/settings.hpp"

namespace vesk_server_plugins::twitter::settings {

std::string api_url(const vesk_core::ConfigService* config) {
    std::string url = common::read(config, kApiUrl);
    if (url.back() != '/') url.push_back('/');
    return url;
}

}  // namespace vesk_server_plugins::twitter::settings
