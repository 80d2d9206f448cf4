#include "vesk_server_plugins/common/token_refusal.hpp"

#include <array>

#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/redaction/outside_failure.hpp"

namespace vesk_server_plugins::common {
namespace {

constexpr std::array<std::string_view, 5> kPlainFields{"grant_type", "redirect_uri", "client_id", "scope",
                                                       "token_type_hint"};

bool is_plain_field(std::string_view name) {
    for (const auto plain : kPlainFields) {
        if (plain == name) return true;
    }
    return false;
}

}  // namespace

vesk_core::redaction::KnownSecrets token_request_secrets(
    const std::vector<std::pair<std::string, std::string>>& fields,
    const std::optional<std::pair<std::string, std::string>>& basic_auth) {
    vesk_core::redaction::KnownSecrets secrets;
    for (const auto& [name, value] : fields) {
        if (!is_plain_field(name)) secrets.add(value);
    }
    if (basic_auth) secrets.add_basic_credentials(basic_auth->first, basic_auth->second);
    return secrets;
}

std::string token_refusal_text(std::string_view road, const vesk_core::http_client::HttpResponse& response,
                               const vesk_core::redaction::KnownSecrets& secrets) {
    vesk_core::Json body;
    try {
        body = vesk_core::helpers::read_json_text(response.body);
    } catch (const vesk_core::helpers::UnreadableJson&) {
    }
    vesk_core::redaction::OutsideFailure failure;
    failure.road = road;
    failure.status = response.status;
    if (body.is_object()) {
        if (const auto error = body.find("error"); error != body.end() && error->is_string()) {
            failure.oauth_error = error->get_ref<const std::string&>();
        }
        if (const auto description = body.find("error_description");
            description != body.end() && description->is_string()) {
            failure.error_description = description->get_ref<const std::string&>();
        }
    }
    return vesk_core::redaction::outside_failure_text(failure, secrets);
}

}  // namespace vesk_server_plugins::common
