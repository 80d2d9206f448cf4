#pragma once
// The JSON text the system writes itself (OAuth2 state payloads, credential JSON, cache
// values, callback-URL lists) has one form, the one keys and stored values rely on:
// members in insertion order, ", " between items and ": " after each member name, no
// line breaks, every character outside ASCII as \u escapes of UTF-16 code units, the
// solidus not escaped, and non-finite numbers as NaN, Infinity and -Infinity. The
// writer is the host's (vesk_core::helpers::dumps_ascii); this is its reader beside it.
#include <stdexcept>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::utils {

using vesk_core::Json;

// Text that is not JSON (or not UTF-8) for `loads`.
class JsonTextError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// vesk_core::helpers::dumps_ascii under the name the plug-ins use. Throws
// std::invalid_argument for a string member that is not valid UTF-8.
std::string dumps(const Json& value);

// Reads JSON text (also NaN, Infinity and -Infinity, as `dumps` writes them). Throws
// JsonTextError when the text is not JSON.
Json loads(std::string_view text);

// A value as messages and URL lists show it: a text as it is, null as None, true and
// false as True and False, anything else as its JSON text.
std::string display_text(const Json& value);

}  // namespace vesk_server_plugins::utils
