#include "vesk_server_plugins/ketari/services/base.hpp"

#include <cctype>
#include <exception>
#include <stdexcept>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/http_client/answer_content.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/common/single_refresh.hpp"
#include "vesk_server_plugins/common/token_answer.hpp"
#include "vesk_server_plugins/ketari/settings.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::ketari::services {
namespace {

using vesk_core::http_client::HttpRequest;
using vesk_core::http_client::HttpResponse;

constexpr const char* kRefreshFailed = "Failed to refresh integration token: ";

std::shared_ptr<spdlog::logger> ketari_logger() { return vesk_core::log::get("ketari.services"); }

// The message and the log text of an error.
std::pair<std::string, std::string> texts_of(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const vesk_core::VeskException& failure) {
        return {failure.message(), vesk_core::log::log_text_of(failure)};
    } catch (const std::exception& failure) {
        return {failure.what(), vesk_core::log::log_text_of(failure)};
    } catch (...) {
        return {"Unknown error", "Unknown error"};
    }
}

// Replaces whatever is being handled by the renewal's own error, the cause nested.
[[noreturn]] void throw_refresh_failure() {
    const auto [message, log_text] = texts_of(std::current_exception());
    std::throw_with_nested(KetariRequestError(kRefreshFailed + message, kRefreshFailed + log_text));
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
        body = vesk_core::helpers::read_json_text(response.body);
    } catch (const vesk_core::helpers::UnreadableJson&) {
        return std::nullopt;
    }
    if (!body.is_object()) return std::string();
    const auto found = body.find("message");
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Every call here reads the service's record, so a success without it is no answer
// (http_client/answer_content.hpp): none at all (RFC 9110 15.3.5: a 204 has none), a body
// that cannot be read, or JSON that is no record (`null`, a text, a number).
Json decoded(const HttpResponse& response, const std::string& method, const std::string& url) {
    using vesk_core::http_client::AnswerFault;
    return vesk_core::http_client::read_answer(
        response, vesk_core::http_client::AnswerNeeds::object_or_list, [&](const AnswerFault& fault) {
            const std::string answered =
                "The ketari service answered " + std::to_string(fault.status) + " to " + method + " " + url;
            switch (fault.kind) {
                case AnswerFault::Kind::unreadable:
                    throw KetariRequestError("The ketari service's answer to " + method + " " + url +
                                             " could not be read: " + fault.error->message());
                case AnswerFault::Kind::not_the_kind:
                    throw KetariRequestError(answered + " with JSON that is neither an object nor a list");
                case AnswerFault::Kind::no_content:
                case AnswerFault::Kind::no_end: throw KetariRequestError(answered + " with no content");
            }
        });
}

}  // namespace

KetariStatusError::KetariStatusError(long status, const std::string& method, const std::string& url,
                                     const std::string& message)
    : KetariRequestError("The ketari service answered " + std::to_string(status) + " to " + method + " " + url +
                             (message.empty() ? std::string() : ": " + vesk_core::redaction::relayed_outside_text(message)),
                         "The ketari service answered " + std::to_string(status) + " to " + method + " " + url),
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
    std::shared_ptr<const common::SingleRefresh> single_refresh)
    : credentials_(std::move(credentials)),
      config_(std::move(config)),
      third_party_integration_service_(std::move(third_party_integration_service)),
      single_refresh_(std::move(single_refresh)) {}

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

std::optional<vesk_core::store::ThirdPartyIntegrationAuth> KetariServiceBase::refresh_record(
    const vesk_core::store::ThirdPartyIntegrationAuth& record) {
    try {
        Json form = auth::parse_stored_form(record.auth_string);
        const std::string refresh = auth::required_member(form, "refresh_token");
        const std::string tenant = auth::required_member(form, "tenant");
        RequestOptions options;
        options.data = {{{"grant_type", "refresh_token"}, {"refresh_token", refresh}}};
        options.headers = {{"Tenant", tenant}, {"Content-Type", "application/x-www-form-urlencoded"}};
        options.basic_auth = {common::read(config_.get(), settings::kClientId),
                              common::read(config_.get(), settings::kClientSecret)};
        Json answer;
        try {
            answer = make_request("POST", "/oauth/token", options);
        } catch (const KetariStatusError& refused) {
            // The answer to a refresh may echo the refresh token and the client's credentials:
            // the caller is told the status alone.
            const std::string status = std::to_string(refused.response_status());
            throw KetariRequestError(
                "The access token refresh failed at the ketari service's token endpoint (status " + status + ").",
                "The access token refresh failed: the ketari service's token endpoint answered " + status + ".");
        }
        if (!common::usable_token(answer, "access_token")) {
            // Storing the answer would leave the account without a token to call with; the
            // stored one (the rejected one) stays, so the next call renews again. A rotated
            // refresh token is kept all the same: the one sent is spent.
            ketari_logger()->warn("The ketari token answer for integration {} holds no access token.", record.id);
            const auto rotated = common::usable_token(answer, "refresh_token");
            if (rotated && *rotated != refresh) {
                form["refresh_token"] = *rotated;
                third_party_integration_service_->update_integration_auth(
                    record, vesk_server_plugins::utils::dumps(form), record.auth_scopes);
            }
            return std::nullopt;
        }
        auto stored = third_party_integration_service_->update_integration_auth(
            record, vesk_server_plugins::utils::dumps(auth::stored_form(answer, tenant)), auth::stored_scopes(answer));
        ketari_logger()->info("Refreshed the tokens of ketari integration {}.", record.id);
        return stored;
    } catch (...) {
        throw_refresh_failure();
    }
}

template <class NeedsRefresh, class Refresh>
vesk_core::store::ThirdPartyIntegrationAuth KetariServiceBase::renew_once(NeedsRefresh needs_refresh, Refresh refresh) {
    try {
        const auto& record = integration();
        if (!single_refresh_) throw std::logic_error("The client holds no refresh lock to renew with");
        return single_refresh_->run(record, needs_refresh, refresh);
    } catch (const KetariRequestError&) {
        throw;
    } catch (...) {
        // A record removed meanwhile, an unreadable one, a lock held too long.
        throw_refresh_failure();
    }
}

std::optional<Json> KetariServiceBase::refresh_token() {
    bool renewed = false;
    const auto stored = renew_once([](const vesk_core::store::ThirdPartyIntegrationAuth&) { return true; },
                                   [&](const vesk_core::store::ThirdPartyIntegrationAuth& current) {
                                       auto fresh = refresh_record(current);
                                       renewed = fresh.has_value();
                                       return fresh.value_or(current);
                                   });
    if (!renewed) return std::nullopt;
    return auth::parse_stored_form(stored.auth_string);
}

std::string KetariServiceBase::renewed_access_token(const std::string& rejected, const std::string& error_message) {
    // Another request, here or in another process, may have renewed the tokens while this
    // one waited for the account's lock: then the stored token is no longer the rejected one.
    const auto still_rejected = [&rejected](const vesk_core::store::ThirdPartyIntegrationAuth& record) {
        try {
            const Json form = auth::parse_stored_form(record.auth_string);
            const auto stored = common::usable_token(form, "access_token");
            return !stored || *stored == rejected;
        } catch (const vesk_core::VeskException&) {
            return true;  // unreadable now: the refresh reports it
        }
    };
    const auto stored = renew_once(still_rejected, [&](const vesk_core::store::ThirdPartyIntegrationAuth& current) {
        auto fresh = refresh_record(current);
        if (!fresh) {
            throw KetariRequestError("Failed to automatically refresh integration token. Errors: " +
                                     vesk_core::redaction::relayed_outside_text(error_message));
        }
        return *fresh;
    });
    try {
        return auth::required_member(auth::parse_stored_form(stored.auth_string), "access_token");
    } catch (...) {
        throw_refresh_failure();
    }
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
    if (first.ok()) return decoded(first, method, url);

    // A body that is not JSON says nothing about the token: the status is the error. A
    // 1xx or 3xx (redirects are not followed) is the service's fault, never a renewal's cue.
    const auto message = error_message_of(first);
    const bool renewable = std::holds_alternative<auth::KetariCredentials>(credentials_);
    if (first.status < 400 || !message || oauth || !renewable || !is_token_related_error(*message)) {
        throw KetariStatusError(first.status, method, url, message.value_or(""));
    }
    const std::string rejected = std::get<auth::KetariCredentials>(credentials_).access_token();
    const std::string access = renewed_access_token(rejected, *message);

    auth::HeaderList repeat = base_headers();
    set_header(repeat, "Authorization", "Bearer " + access);
    const HttpResponse second = send_to_service(request_with(std::move(repeat)));
    if (!second.ok()) throw KetariStatusError(second.status, method, url, error_message_of(second).value_or(""));
    return decoded(second, method, url);
}

}  // namespace vesk_server_plugins::ketari::services
