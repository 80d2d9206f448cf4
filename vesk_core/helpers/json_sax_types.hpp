#pragma once
// The value types nlohmann's SAX parser hands a handler, named once for the handlers
// that build the tree through its own DOM builder and check each step on the way
// (helpers/json_sax_read.cpp, http/json_body.cpp).
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::helpers {

struct JsonSaxTypes {
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;
};

}  // namespace vesk_core::helpers
