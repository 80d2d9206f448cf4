#include "vesk_server_plugins/ketari/services/base.hpp"

#include <cctype>
#include <exception>
#include <stdexcept>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/common/refresh_lock.hpp"
#include "vesk_server_plugins/ketari/settings.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::ketari::services {
namespace {

using vesk_core::http_client::HttpRequest;
using vesk_core::http_client::HttpResponse;

constexpr const char* kRefreshFailed = "Failed to refresh integration token: ";

std::shared_ptr<spdlog::logger> ketari_logger() { return vesk_core::log::get("ketari.services"); }

std::string text_of(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const vesk_core::VeskException& failure) {
        return failure.message();
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "Unknown error";
    }
}

// Replaces whatever is being handled by the renewal's own error, the cause nested.
[[noreturn]] void throw_refresh_failure() {
    std::throw_with_nested(KetariRequestError(kRefreshFailed + text_of(std::current_exception())));
}

bool same_header_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

void set_header(auth::HeaderList& headers, const std::string& name, const std::string& value) {
    for (auto& [existing, current] : headers) {
        if (same_header_name(existing, name)) {
            current = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

// The {"message"} of an error answer: nullopt when the body is not JSON, empty when it
// is JSON without a text "message".
std::optional<std::string> error_message_of(const HttpResponse& response) {
    Json body;
    try {
        body = response.json();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!body.is_object()) return std::string();
    const auto found = body.find("message");
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Json decoded(const HttpResponse& response, const std::string& method, const std::string& url) {
    try {
        return response.json();
    } catch (const std::exception&) {
        throw KetariRequestError("The ketari service's answer to " + method + " " + url + " is not JSON");
    }
}

}  // namespace

KetariStatusError::KetariStatusError(long status, const std::string& method, const std::string& url,
                                     const std::string& message)
    : KetariRequestError("The ketari service answered " + std::to_string(status) + " to " + method + " " + url +
                         (message.empty() ? std::string() : ": " + message)),
      response_status_(status) {}

HttpResponse send_to_service(HttpRequest request) {
    for (const auto& [name, value] : request.headers) {
        if (!auth::is_header_safe(name) || !auth::is_header_safe(value)) {
            throw KetariRequestError("A header of the request to the ketari service holds control characters");
        }
    }
    request.timeout = KetariServiceBase::DEFAULT_TIMEOUT;
    request.connect_timeout = KetariServiceBase::DEFAULT_TIMEOUT;
    try {
        return vesk_core::http_client::send(request);
    } catch (const vesk_core::http_client::HttpClientError& error) {
        throw KetariRequestError(std::string("The ketari service could not be reached: ") + error.what());
    }
}

KetariServiceBase::KetariServiceBase(
    auth::KetariAuth credentials, std::shared_ptr<const vesk_core::ConfigService> config,
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
    std::shared_ptr<common::IntegrationRefreshLocks> refresh_locks)
    : credentials_(std::move(credentials)),
      config_(std::move(config)),
      third_party_integration_service_(std::move(third_party_integration_service)),
      refresh_locks_(refresh_locks ? std::move(refresh_locks) : std::make_shared<common::IntegrationRefreshLocks>()) {}

std::string KetariServiceBase::base_url() const {
    return settings::required_address(config_.get(), settings::kBaseUrl);
}

std::string KetariServiceBase::api_version() const { return common::read(config_.get(), settings::kApiVersion); }

bool KetariServiceBase::is_oauth_endpoint(std::string_view endpoint) {
    return endpoint.find("oauth") != std::string_view::npos;
}

bool KetariServiceBase::is_token_related_error(std::string_view error_message) {
    std::string lower(error_message);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("token") != std::string::npos || lower.find("bearer") != std::string::npos;
}

auth::HeaderList KetariServiceBase::base_headers() const {
    if (const auto* stored = std::get_if<auth::KetariCredentials>(&credentials_)) return stored->get_headers();
    const auto& scheme = std::get<std::shared_ptr<const vesk_server_plugins::auth::AuthenticationScheme>>(credentials_);
    auth::HeaderList headers;
    if (scheme) {
        for (const auto& [name, value] : scheme->to_headers()) headers.emplace_back(name, value);
    }
    set_header(headers, "Content-Type", "application/json");
    return headers;
}

const vesk_core::store::ThirdPartyIntegrationAuth& KetariServiceBase::integration() const {
    const auto* stored = std::get_if<auth::KetariCredentials>(&credentials_);
    if (stored == nullptr || !stored->integration()) {
        throw std::logic_error("The credential holds no integration record to update");
    }
    return *stored->integration();
}

vesk_core::store::ThirdPartyIntegrationAuth KetariServiceBase::reread(
    const vesk_core::store::ThirdPartyIntegrationAuth& record) const {
    const auto current = third_party_integration_service_->get_integration(record.client_id, record.user_id,
                                                                           record.connector, record.user_identifier);
    if (!current) throw std::runtime_error("The integration " + record.user_identifier + " no longer exists");
    return *current;
}

std::optional<Json> KetariServiceBase::refresh_record(const vesk_core::store::ThirdPartyIntegrationAuth& record) {
    try {
        const Json form = auth::parse_stored_form(record.auth_string);
        const std::string refresh = auth::required_member(form, "refresh_token");
        const std::string tenant = auth::required_member(form, "tenant");
        RequestOptions options;
        options.data = {{{"grant_type", "refresh_token"}, {"refresh_token", refresh}}};
        options.headers = {{"Tenant", tenant}, {"Content-Type", "application/x-www-form-urlencoded"}};
        options.basic_auth = {common::read(config_.get(), settings::kClientId),
                              common::read(config_.get(), settings::kClientSecret)};
        const Json answer = make_request("POST", "/oauth/token", options);
        Json renewed = auth::stored_form(answer, tenant);
        const auto access = answer.find("access_token");
        if (access == answer.end() || !access->is_string() || access->get_ref<const std::string&>().empty()) {
            // Storing it would drop the refresh token still held: the account would be lost.
            ketari_logger()->warn("The ketari token answer for integration {} holds no access token; nothing stored.",
                                  record.id);
            return std::nullopt;
        }
        third_party_integration_service_->update_integration_auth(record, vesk_server_plugins::utils::dumps(renewed),
                                                                  auth::stored_scopes(answer));
        ketari_logger()->info("Refreshed the tokens of ketari integration {}.", record.id);
        return renewed;
    } catch (...) {
        throw_refresh_failure();
    }
}

template <class Work>
auto KetariServiceBase::with_current_record(Work work) {
    const vesk_core::store::ThirdPartyIntegrationAuth* record = nullptr;
    try {
        record = &integration();
    } catch (...) {
        throw_refresh_failure();
    }
    const auto guard = refresh_locks_->lock(record->id);
    vesk_core::store::ThirdPartyIntegrationAuth current;
    try {
        current = reread(*record);
    } catch (...) {
        throw_refresh_failure();
    }
    return work(current);
}

std::optional<Json> KetariServiceBase::refresh_token() {
    return with_current_record([this](const vesk_core::store::ThirdPartyIntegrationAuth& current) {
        return refresh_record(current);
    });
}

std::string KetariServiceBase::renewed_access_token(const std::string& rejected, const std::string& error_message) {
    return with_current_record([&](const vesk_core::store::ThirdPartyIntegrationAuth& current) {
        // Another request may have renewed the tokens while this one waited for the lock.
        try {
            const Json form = auth::parse_stored_form(current.auth_string);
            const auto stored = form.find("access_token");
            if (stored != form.end() && stored->is_string() && !stored->get_ref<const std::string&>().empty() &&
                stored->get_ref<const std::string&>() != rejected) {
                return stored->get<std::string>();
            }
        } catch (const vesk_core::VeskException&) {
            // Unreadable now: the refresh below reports it.
        }
        const auto renewed = refresh_record(current);
        if (!renewed) {
            throw KetariRequestError("Failed to automatically refresh integration token. Errors: " + error_message);
        }
        return (*renewed)["access_token"].get<std::string>();
    });
}

Json KetariServiceBase::make_request(const std::string& method, const std::string& endpoint,
                                     const RequestOptions& options) {
    const bool oauth = is_oauth_endpoint(endpoint);
    const std::string url = oauth ? base_url() + endpoint : base_url() + "/" + api_version() + endpoint;
    const auto request_with = [&](auth::HeaderList headers) {
        HttpRequest request;
        request.method = method;
        request.url = url;
        if (options.data) {
            request.body = vesk_core::http_client::form_encode(*options.data);
            bool typed = false;
            for (const auto& [name, value] : headers) typed = typed || same_header_name(name, "Content-Type");
            if (!typed) headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        }
        request.headers = std::move(headers);
        request.basic_auth = options.basic_auth;
        return request;
    };

    auth::HeaderList headers = oauth ? auth::HeaderList{} : base_headers();
    for (const auto& [name, value] : options.headers) set_header(headers, name, value);
    const HttpResponse first = send_to_service(request_with(std::move(headers)));
    if (first.status < 400) return decoded(first, method, url);

    // A body that is not JSON says nothing about the token: the status is the error.
    const auto message = error_message_of(first);
    const bool renewable = std::holds_alternative<auth::KetariCredentials>(credentials_);
    if (!message || oauth || !renewable || !is_token_related_error(*message)) {
        throw KetariStatusError(first.status, method, url, message.value_or(""));
    }
    const std::string rejected = std::get<auth::KetariCredentials>(credentials_).access_token();
    const std::string access = renewed_access_token(rejected, *message);

    auth::HeaderList repeat = base_headers();
    set_header(repeat, "Authorization", "Bearer " + access);
    const HttpResponse second = send_to_service(request_with(std::move(repeat)));
    if (second.status >= 400) throw KetariStatusError(second.status, method, url, error_message_of(second).value_or(""));
    return decoded(second, method, url);
}

}  // namespace vesk_server_plugins::ketari::services
