#include "vesk_server_plugins/common/callback_url.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/http_client.hpp"

namespace vesk_server_plugins::common {

void validate_callback_url(const std::string& url) {
    if (!vesk_core::http_client::is_http_url(url)) {
        throw vesk_core::ValueError("Callback URL must be an absolute http or https URL: " + url);
    }
}

void validate_callback_urls(const std::vector<std::string>& urls) {
    for (const auto& url : urls) validate_callback_url(url);
}

void validate_optional_callback_urls(const std::optional<std::vector<std::string>>& urls) {
    if (urls) validate_callback_urls(*urls);
}

}  // namespace vesk_server_plugins::common
