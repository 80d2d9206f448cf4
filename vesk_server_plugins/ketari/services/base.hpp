#pragma once
// The client of the ketari HR service's REST API for one request.
//
// A call goes to KETARI_BASE_URL, "/", KETARI_API_VERSION and the endpoint with the
// credential's headers; an endpoint holding "oauth" goes to KETARI_BASE_URL followed by
// the endpoint with only the caller's headers. Every request has DEFAULT_TIMEOUT.
//
// An error answer whose {"message"} mentions "token" or "bearer" (any case) on a
// non-oauth endpoint makes the client renew the tokens once and repeat the call once,
// so a call sends three requests at most. One renewal per account at a time, across
// every process on the cache (common::SingleRefresh): under the account's lock the record
// is read again from the store itself, and only when its access token is still the
// rejected one is it refreshed; otherwise the call repeats with the stored token. The
// refresh answer is stored only when it holds an access token; from one without, only a
// rotated refresh token is kept, so the next call renews again. The default credential
// of master-key callers is never renewed.
//
// Errors: every failure of the service is a KetariRequestError (502, its text shown):
// an error answer is a KetariStatusError, also when its body is not JSON; a failed
// renewal "Failed to refresh integration token: <cause>"; a renewal answer without
// access token "Failed to automatically refresh integration token. Errors: <message>".
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/ketari/auth/auth.hpp"

namespace vesk_core::http_client {
struct HttpRequest;
}

namespace vesk_server_plugins::common {
class SingleRefresh;
}

namespace vesk_server_plugins::ketari::services {

using vesk_core::Json;

// The service could not be used: no answer, an answer that cannot be read, a failed
// renewal. 502, because the fault lies beyond this server.
class KetariRequestError : public vesk_core::VeskException, public vesk_core::log::LoggedAs {
public:
    // `log_text`, when the message quotes the service; empty when the message may be logged.
    explicit KetariRequestError(std::string message, std::string log_text = {})
        : VeskException(std::move(message), 502), LoggedAs(std::move(log_text)) {}
};

// The service answered an error status; its {"message"} is shown as
// redaction::relayed_outside_text cuts it, and logged not at all.
class KetariStatusError : public KetariRequestError {
public:
    KetariStatusError(long status, const std::string& method, const std::string& url, const std::string& message);
    long response_status() const noexcept { return response_status_; }

private:
    long response_status_;
};

// Sends one request to the service with the plug-in's time-out; a request that gets no
// answer, or whose header values hold control characters, is a KetariRequestError.
vesk_core::http_client::HttpResponse send_to_service(vesk_core::http_client::HttpRequest request);

struct RequestOptions {
    // Sent as an application/x-www-form-urlencoded body, in this order.
    std::optional<std::vector<std::pair<std::string, std::string>>> data;
    // Added to the base headers, replacing one of the same name; not part of a repeat.
    auth::HeaderList headers;
    // HTTP Basic (user, password).
    std::optional<std::pair<std::string, std::string>> basic_auth;
};

class KetariServiceBase {
public:
    static constexpr std::chrono::seconds DEFAULT_TIMEOUT{10};

    KetariServiceBase(auth::KetariAuth credentials, std::shared_ptr<const vesk_core::ConfigService> config,
                      std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
                      std::shared_ptr<const common::SingleRefresh> single_refresh);

    std::string base_url() const;
    std::string api_version() const;

    static bool is_oauth_endpoint(std::string_view endpoint);
    static bool is_token_related_error(std::string_view error_message);

    // Renews the stored account's tokens under its lock, whatever their age: reads the
    // record again, sends its refresh token and tenant, stores the answer with "tenant"
    // and gives it; nullopt when the answer holds no access token (only a rotated refresh
    // token stored).
    std::optional<Json> refresh_token();

    // One call with at most one renewal and one repeat; the decoded JSON answer.
    Json make_request(const std::string& method, const std::string& endpoint, const RequestOptions& options = {});

private:
    auth::HeaderList base_headers() const;
    const vesk_core::store::ThirdPartyIntegrationAuth& integration() const;
    // The access token to repeat with after `rejected` was refused (see above).
    std::string renewed_access_token(const std::string& rejected, const std::string& error_message);
    // Refreshes the tokens of `record` as stored now; the caller holds its lock. The
    // record as stored after, or nullopt when the answer held no access token.
    std::optional<vesk_core::store::ThirdPartyIntegrationAuth> refresh_record(
        const vesk_core::store::ThirdPartyIntegrationAuth& record);
    // The stored record once `needs_refresh` no longer holds for it, `refresh` run under the
    // account's lock when it still does; every failure but the service's own is a failed
    // refresh.
    template <class NeedsRefresh, class Refresh>
    vesk_core::store::ThirdPartyIntegrationAuth renew_once(NeedsRefresh needs_refresh, Refresh refresh);

    auth::KetariAuth credentials_;
    std::shared_ptr<const vesk_core::ConfigService> config_;
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service_;
    std::shared_ptr<const common::SingleRefresh> single_refresh_;
};

}  // namespace vesk_server_plugins::ketari::services
