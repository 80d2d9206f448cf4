#include "vesk_server_plugins/auth/credential_json.hpp"

#include <stdexcept>

#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::auth::detail {

vesk_core::Json parse_credential_object(std::string_view json_text) {
    vesk_core::Json parsed = utils::loads(json_text);
    if (!parsed.is_object()) throw std::invalid_argument("Credential JSON must be an object");
    return parsed;
}

}  // namespace vesk_server_plugins::auth::detail
