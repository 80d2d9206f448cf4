#pragma once
// The server's own Google service account as the credential of a request: for every
// admitted caller of the directory plug-in. It holds no user tokens; its credentials
// object obtains tokens with an assertion signed by the account's key, acting for the
// configured subject (domain-wide delegation; an empty subject: the account itself).
//
// Its settings come from the configuration service or from a plain mapping:
//   GOOGLE_SERVICE_ACCOUNT_CREDENTIAL  the account's JSON key file (text in the
//                                      configuration, an object in a mapping)
//   GOOGLE_SERVICE_ACCOUNT_SUBJECT     the user of the domain to act for
// both read at each use. The JSON form:
//   {"type": "ServiceAccountGoogleCredentials", "scopes": [...], "config_data": {...}}
// where "config_data" is {"GOOGLE_SERVICE_ACCOUNT_SUBJECT": the trimmed subject} with
// the configuration service, or the mapping without its key member. The key itself is
// never written.
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"

namespace vesk_server_plugins::google::auth {

inline constexpr const char* kServiceAccountCredentialKey = "GOOGLE_SERVICE_ACCOUNT_CREDENTIAL";
inline constexpr const char* kServiceAccountSubjectKey = "GOOGLE_SERVICE_ACCOUNT_SUBJECT";

using ServiceAccountConfig = std::variant<std::shared_ptr<const vesk_core::ConfigService>, vesk_core::Json>;

class ServiceAccountGoogleCredentials : public GoogleCredentials {
public:
    static constexpr std::string_view kTypeName = "ServiceAccountGoogleCredentials";

    ServiceAccountGoogleCredentials(ServiceAccountConfig config, std::vector<std::string> scopes);

    const ServiceAccountConfig& service_account_config() const noexcept { return config_; }
    const std::vector<std::string>& scopes() const noexcept { return scopes_; }

    // A new service-account credentials object acting for the subject. An unset, empty
    // or non-JSON key setting, or a key that lacks what signing needs, throws
    // vesk_core::VeskException (500) saying so, without quoting the key.
    std::shared_ptr<oauth::Credentials> get_credentials() const override;

    std::string to_json() const override;
    // A service account holds no token of its own (its API clients obtain one).
    std::string get_token() const override { return {}; }
    vesk_server_plugins::auth::Headers to_headers() const override { return {}; }

    // Needs "scopes" (a list of texts); "type" and "config_data" are not read. Throws
    // std::invalid_argument for text that is not a JSON object or lacks "scopes".
    static std::shared_ptr<const ServiceAccountGoogleCredentials> from_json(std::string_view json_str,
                                                                            ServiceAccountConfig config);

private:
    ServiceAccountConfig config_;
    std::vector<std::string> scopes_;
};

}  // namespace vesk_server_plugins::google::auth
