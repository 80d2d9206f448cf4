#include "vesk_server_plugins/common/callback_url.hpp"

#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <stdexcept>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/destination_policy.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_core/threading/blocking_region.hpp"

namespace vesk_server_plugins::common {
namespace {

using vesk_core::http_client::DestinationPolicy;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// The host as libcurl reads it from the URL (the reading the delivery will use), IPv6
// brackets removed; empty when it reads none.
std::string host_of(const std::string& url) {
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    char* raw = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK || raw == nullptr) return {};
    const std::unique_ptr<char, TextDeleter> owned(raw);
    std::string host(raw);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

struct AddressInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// Whether every address the host names or resolves to is permitted; a name that does
// not resolve passes.
bool host_permitted(const std::string& host, const DestinationPolicy& policy) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int resolved = 0;
    {
        const vesk_core::threading::BlockingRegion waiting;
        resolved = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    }
    if (resolved != 0) return true;
    const std::unique_ptr<addrinfo, AddressInfoDeleter> owned(found);
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (!policy.permits(entry->ai_addr)) return false;
    }
    return true;
}

}  // namespace

void validate_callback_url(const std::string& url) {
    if (!vesk_core::http_client::is_http_url(url)) {
        throw vesk_core::ValueError("Callback URL must be an absolute http or https URL: " + url);
    }
}

void validate_callback_urls(const std::vector<std::string>& urls) {
    for (const auto& url : urls) validate_callback_url(url);
}

void validate_optional_callback_url_forms(const std::optional<std::vector<std::string>>& urls) {
    if (urls) validate_callback_urls(*urls);
}

void check_callback_destination(const std::string& url, const DestinationPolicy& policy) {
    const std::string host = host_of(url);
    if (host.empty()) throw vesk_core::ValueError("Callback URL must be an absolute http or https URL: " + url);
    if (!host_permitted(host, policy)) {
        throw vesk_core::ValueError("Callback URL host " + host + " is on a network callbacks may not reach");
    }
}

void validate_optional_callback_urls(const std::optional<std::vector<std::string>>& urls) {
    if (!urls || urls->empty()) return;
    validate_callback_urls(*urls);
    const auto policy = callback_destinations();
    for (const auto& url : *urls) check_callback_destination(url, *policy);
}

std::shared_ptr<const DestinationPolicy> callback_destinations() {
    const std::string setting(CALLBACK_ALLOWED_NETWORKS_SETTING);
    std::optional<std::string> value;
    std::shared_ptr<vesk_core::tasks::TaskApp> app;
    try {
        app = vesk_core::tasks::current_app();
    } catch (const std::runtime_error&) {
        // No task application in this process: the environment alone.
    }
    value = app && app->config_service() ? app->config_service()->get_string(setting)
                                         : vesk_core::ConfigService().get_string(setting);
    try {
        return std::make_shared<const DestinationPolicy>(value.value_or(""));
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error(setting + ": " + error.what());
    }
}

}  // namespace vesk_server_plugins::common
