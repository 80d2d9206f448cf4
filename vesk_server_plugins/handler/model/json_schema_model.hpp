#pragma once
// Models made at run time from the object schema of a remote tool's arguments.
//
// One field per member of "properties", in order, named as the property. A property
// listed in "required" must be given; any other may be left out or null and takes the
// property's "default" (null without one). The field type follows the property's
// "type": "string", "integer", "number", "boolean", "object" (free-form), "null",
// "array" (its "items", text when they say nothing); a list of types uses its first
// entry other than "null"; no type at all means text. An object property with
// "properties" becomes a nested model named <Model>_<Property title-cased>, and the
// object items of an array one named <Model>_<Property>Item. Only "type",
// "properties", "required", "items", "default" and "description" are read.
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/type_info.hpp"

namespace vesk_server_plugins::handler::model {

// Throws std::invalid_argument for a schema that cannot be read this way (a property
// schema that is no object, a "type" that is a non-empty object, a "required" that is
// no list of names).
ModelRef model_from_json_schema(const std::string& name, const Json& schema);

}  // namespace vesk_server_plugins::handler::model
