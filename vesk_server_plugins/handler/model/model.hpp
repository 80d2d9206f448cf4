#pragma once
// The model layer in one include: declaring models (declare.hpp), parsing and writing
// them back, their JSON Schema, and models made at run time.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/declare.hpp"
#include "vesk_server_plugins/handler/model/dynamic.hpp"
#include "vesk_server_plugins/handler/model/json_schema.hpp"
#include "vesk_server_plugins/handler/model/json_schema_model.hpp"

namespace vesk_server_plugins::handler::model {

// Parses and validates `input` as T; throws vesk_core::RequestValidationError with every
// error found, each located under `loc_prefix`.
template <Model T>
T parse(const Json& input, Json loc_prefix = Json::array({"body"})) {
    ValidationContext context(std::move(loc_prefix));
    T out{};
    parse_model(input, out, context);
    context.raise_if_errors();
    return out;
}

}  // namespace vesk_server_plugins::handler::model
