#pragma once
// Reading scalar values and checking bounds, shared by the parser of C++ models and the
// validator of run-time models, so both accept and refuse alike and word their errors
// alike. Conversions are lax, as pydantic reads input in the web frameworks our callers
// know: a whole number may come as "5" or 5.0, a boolean as "yes"/"no"/0/1, a number as "2.5";
// a text must be a JSON string. With context.strict only the exact JSON type passes.
// Each reader records its error at the context's current location and returns false.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"
#include "vesk_server_plugins/handler/model/type_info.hpp"
#include "vesk_server_plugins/handler/model/validation_context.hpp"

namespace vesk_server_plugins::handler::model {

bool read_string(const Json& input, std::string& out, ValidationContext& context);
bool read_integer(const Json& input, std::int64_t& out, ValidationContext& context);
bool read_number(const Json& input, double& out, ValidationContext& context);
bool read_boolean(const Json& input, bool& out, ValidationContext& context);
bool read_datetime(const Json& input, DateTime& out, ValidationContext& context);
bool read_null(const Json& input, ValidationContext& context);

// Records the "missing" error of a required field.
void add_missing(ValidationContext& context);
// Records the error of a value that is no object where a model is expected.
void add_not_an_object(ValidationContext& context);
// Records the error of a value that is no object where a free-form object is expected.
void add_not_a_dict(ValidationContext& context);
// Records the error of a value that is no array where a list is expected.
void add_not_a_list(ValidationContext& context);
// Records a validator's refusal: "Value error, <text>".
void add_value_error(ValidationContext& context, const std::string& text);

// Bound checks; each records its error and returns false on failure. A null
// constraints pointer checks nothing.
bool check_integer(std::int64_t value, const Constraints* constraints, ValidationContext& context);
bool check_number(double value, const Constraints* constraints, ValidationContext& context);
bool check_string(const std::string& value, const Constraints* constraints, ValidationContext& context);
bool check_list_length(std::size_t length, const Constraints* constraints, ValidationContext& context);

// Characters of a UTF-8 text (code points, as callers count them).
std::size_t utf8_length(const std::string& text) noexcept;

// "Input should be 'a', 'b' or 'c'" for an enumeration's values.
std::string enum_expected_message(const std::vector<Json>& values);

}  // namespace vesk_server_plugins::handler::model
