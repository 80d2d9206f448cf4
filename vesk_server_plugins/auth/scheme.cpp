#include "vesk_server_plugins/auth/scheme.hpp"

#include <stdexcept>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/auth/credential_json.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::auth {

std::shared_ptr<const AuthenticationScheme> AuthenticationScheme::from_json(std::string_view json_text) {
    const auto object = detail::parse_credential_object(json_text);
    const auto type = object.find("type");
    if (type != object.end() && type->is_string() && type->get_ref<const std::string&>() == BearerTokenAuthentication::kTypeName) {
        return BearerTokenAuthentication::from_json(json_text);
    }
    throw vesk_core::ValueError("Unknown authentication scheme type: " +
                                utils::display_text(type == object.end() ? vesk_core::Json() : *type));
}

}  // namespace vesk_server_plugins::auth
