#pragma once
// Whether a value is UUID text (8-4-4-4-12 hexadecimal digits): how the OAuth2 callbacks
// check the client and user ids their state brings back before storing anything.
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::common::helper {

bool is_uuid_text(const vesk_core::Json& value);

// The canonical text form of a UUID (either case accepted, lower case given back), as a
// record's client and user ids are stored; ValueError "badly formed hexadecimal UUID
// string" otherwise.
std::string canonical_uuid(const std::string& text);

}  // namespace vesk_server_plugins::common::helper
