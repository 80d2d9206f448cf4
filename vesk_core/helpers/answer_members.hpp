#pragma once
// Members an outside service's answer must carry for the server to go on. One that is
// missing or of another type is the service's fault, not the caller's: OutsideAnswerError
// (502) "<service> answered <record> without a text '<member>'." (or "a list", "a
// boolean"), never the JSON library's own words, which quote
// what was read.
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::helpers {

const std::string& answered_text(const Json& record, std::string_view member, std::string_view service,
                                 std::string_view record_name);

const Json& answered_list(const Json& record, std::string_view member, std::string_view service,
                          std::string_view record_name);

bool answered_bool(const Json& record, std::string_view member, std::string_view service,
                   std::string_view record_name);

// For a member the service may leave out: none when it is absent or null, the same 502
// when it holds another type.
const std::string* answered_optional_text(const Json& record, std::string_view member, std::string_view service,
                                          std::string_view record_name);
const Json* answered_optional_list(const Json& record, std::string_view member, std::string_view service,
                                   std::string_view record_name);

}  // namespace vesk_core::helpers
