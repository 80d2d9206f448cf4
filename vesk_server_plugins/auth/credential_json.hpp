#pragma once
// Reading the credential JSON the schemes share.
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::auth::detail {

// The parsed object; std::invalid_argument when the text is not JSON or not an object.
vesk_core::Json parse_credential_object(std::string_view json_text);

}  // namespace vesk_server_plugins::auth::detail
