#pragma once
// Recursive merge of JSON objects, used for style inheritance: the more specific map
// first, the map it inherits from second.
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::common {

using vesk_core::Json;

// A new object holding `first` completed from `second`: keys only in `second` are added
// after `first`'s keys, in `second`'s order; where both hold an object under one key the
// two are merged the same way; every other conflict keeps `first`'s value. Lists are
// plain values, never merged. Throws std::invalid_argument when either is not an object.
Json combine_dict_recursive(const Json& first, const Json& second);

}  // namespace vesk_server_plugins::common
