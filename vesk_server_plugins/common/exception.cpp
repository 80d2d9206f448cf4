#include "vesk_server_plugins/common/exception.hpp"

namespace vesk_server_plugins::common {

std::string_view error_code(VeskOAuth2ErrorEnum error) noexcept {
    switch (error) {
        case VeskOAuth2ErrorEnum::INVALID_REQUEST: return "invalid_request";
        case VeskOAuth2ErrorEnum::INTEGRATION_ERROR: return "integration_error";
        case VeskOAuth2ErrorEnum::CANCELLED_ERROR: return "cancelled_error";
        case VeskOAuth2ErrorEnum::USER_DUPLICATE_ERROR: return "duplicate_user_error";
    }
    return "integration_error";
}

std::string to_string(VeskOAuth2ErrorEnum error) {
    std::string_view name = "INTEGRATION_ERROR";
    switch (error) {
        case VeskOAuth2ErrorEnum::INVALID_REQUEST: name = "INVALID_REQUEST"; break;
        case VeskOAuth2ErrorEnum::INTEGRATION_ERROR: name = "INTEGRATION_ERROR"; break;
        case VeskOAuth2ErrorEnum::CANCELLED_ERROR: name = "CANCELLED_ERROR"; break;
        case VeskOAuth2ErrorEnum::USER_DUPLICATE_ERROR: name = "USER_DUPLICATE_ERROR"; break;
    }
    return "VeskOAuth2ErrorEnum." + std::string(name);
}

OAuth2CallbackException::OAuth2CallbackException(VeskOAuth2ErrorEnum error, std::string callback_url)
    : VeskException("OAuth2 callback error: " + to_string(error), 302),
      error_(error),
      callback_url_(std::move(callback_url)) {}

InvalidOAuth2StateException::InvalidOAuth2StateException()
    : VeskException(std::string(common::error_code(VeskOAuth2ErrorEnum::INVALID_REQUEST)), 400) {}

IntegrationExistsException::IntegrationExistsException(std::string_view plugin_name, std::string_view user_id)
    : VeskException("Integration conflict: Account " + std::string(user_id) + " is already exists on " +
                        std::string(plugin_name) + " integration. To reintegrate, please remove old integration first.",
                    409) {}

IntegrationDoesNotExistException::IntegrationDoesNotExistException(std::string_view plugin_name,
                                                                   std::string_view user_id)
    : VeskException("Integration does not exist: No " + std::string(user_id) + " account found on " +
                        std::string(plugin_name) + ". Please integrate first.",
                    404) {}

}  // namespace vesk_server_plugins::common
