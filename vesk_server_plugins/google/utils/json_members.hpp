#pragma once
// Reading the JSON objects that Google credentials travel in (the stored token JSON,
// the credential forms carried to workers). Errors are std::invalid_argument naming
// `what` and the member, never quoting a value, which may be a token.
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::google::utils {

// The text as a JSON object: "<what> is not JSON" / "<what> is not a JSON object".
vesk_core::Json parse_json_object(std::string_view text, std::string_view what);

// A member that must be present and is text or null: "<what> has no member 'name'" /
// "<what> member 'name' is not text".
std::optional<std::string> required_nullable_text(const vesk_core::Json& object, const char* name,
                                                  std::string_view what);

}  // namespace vesk_server_plugins::google::utils
