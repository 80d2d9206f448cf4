#pragma once
// Cache values: text is stored unchanged, everything else as JSON text in the standard
// form (utils/json_text.hpp), so plain markers ("processing") and structured results
// share one reading path.
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::common {

using vesk_core::Json;

// A JSON string gives its text (no quotes added); any other value its JSON text.
std::string serialize_cache_data(const Json& data);

// The JSON value of `data`, or the text itself when it is not JSON (an empty text gives
// ""). Throws std::invalid_argument when `data` is not valid UTF-8. A text that is
// itself valid JSON ("123", "true", "\"x\"") comes back as that JSON value.
Json deserialize_cache_data(std::string_view data);

}  // namespace vesk_server_plugins::common
