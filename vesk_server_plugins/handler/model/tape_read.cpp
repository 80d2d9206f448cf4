#include "vesk_server_plugins/handler/model/tape_read.hpp"

#include "vesk_server_plugins/handler/model/validation_context.hpp"

namespace vesk_server_plugins::handler::model {

std::optional<DateTime> plain_date_time(simdjson::dom::element value) {
    namespace tape = vesk_core::helpers::tape;
    if (value.type() == simdjson::dom::element_type::NULL_VALUE) return std::nullopt;
    if (value.type() != simdjson::dom::element_type::STRING) tape::leave_to_the_tree();
    auto read = DateTime::parse(value.get_string().value_unsafe());
    if (!read) tape::leave_to_the_tree();
    return read;
}

namespace tape_detail {

void read_by_model_layer(void* object, simdjson::dom::element value, const FieldInfo& info, const FieldOps& ops) {
    Json input = vesk_core::helpers::json_of_element(value);
    ValidationContext context(Json::array());
    if (!ops.take(object, input, context, info) || context.has_errors()) tape::leave_to_the_tree();
}

void check_input(simdjson::dom::element element, void (*validate)(const Json&)) {
    try {
        validate(vesk_core::helpers::json_of_element(element));
    } catch (const std::invalid_argument&) {
        tape::leave_to_the_tree();
    }
}

}  // namespace tape_detail

}  // namespace vesk_server_plugins::handler::model
