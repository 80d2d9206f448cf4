#include "vesk_server_plugins/auth/bearer.hpp"

#include <stdexcept>

#include "vesk_server_plugins/auth/credential_json.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::auth {

Headers BearerTokenAuthentication::to_headers() const { return {{"Authorization", "Bearer " + token_}}; }

std::string BearerTokenAuthentication::to_json() const {
    vesk_core::Json object = vesk_core::Json::object();
    object["type"] = kTypeName;
    object["token"] = token_;
    return utils::dumps(object);
}

std::shared_ptr<const BearerTokenAuthentication> BearerTokenAuthentication::from_json(std::string_view json_text) {
    const auto object = detail::parse_credential_object(json_text);
    const auto token = object.find("token");
    if (token == object.end() || !token->is_string()) {
        throw std::invalid_argument("Credential JSON has no text member 'token'");
    }
    return std::make_shared<const BearerTokenAuthentication>(token->get<std::string>());
}

}  // namespace vesk_server_plugins::auth
