#pragma once
// The body of POST /integrations: either an OAuth2 authorization request or a custom
// configuration. A body without "auth_type" is an OAuth2 request (older callers send
// none); an explicit null or any other text is refused, as is a configuration that is
// not a JSON object. Undeclared members are ignored.
#include <string>
#include <variant>

#include "vesk_server_plugins/common/callback_url.hpp"
#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::common {

namespace model = handler::model;

enum class OAuth2AuthType { OAUTH2 };
constexpr auto describe_enum(OAuth2AuthType) {
    return model::enumeration<OAuth2AuthType>(model::value(OAuth2AuthType::OAUTH2, "oauth2"));
}

enum class CustomAuthType { CUSTOM };
constexpr auto describe_enum(CustomAuthType) {
    return model::enumeration<CustomAuthType>(model::value(CustomAuthType::CUSTOM, "custom"));
}

struct Oauth2AuthorizationRequest {
    OAuth2AuthType auth_type = OAuth2AuthType::OAUTH2;
    // Where the browser is sent when the flow ends; the caller's own address, held to the
    // rule of every callback address (callback_url.hpp).
    std::string callback_url;

    static constexpr const char* model_description = "Request model for authorization callback.";
    static constexpr auto fields = model::fields(
        model::field(&Oauth2AuthorizationRequest::auth_type, "auth_type").default_value(OAuth2AuthType::OAUTH2),
        model::field(&Oauth2AuthorizationRequest::callback_url, "callback_url").validator(&validate_callback_url));
};

struct CustomConfigurationRequest {
    CustomAuthType auth_type = CustomAuthType::CUSTOM;
    model::JsonObject configuration;

    static constexpr const char* model_description = "Request model for custom configuration callback.";
    static constexpr auto fields = model::fields(
        model::field(&CustomConfigurationRequest::auth_type, "auth_type").required(),
        model::field(&CustomConfigurationRequest::configuration, "configuration"));
};

// Tried in this order; at most one can match, since each admits one auth_type.
using AuthorizationRequest = std::variant<Oauth2AuthorizationRequest, CustomConfigurationRequest>;

}  // namespace vesk_server_plugins::common
