#pragma once
// GitHub's date-times read from an answer's tape, as the tree road reads them: "Z" and
// other UTC forms become "+00:00" (with_utc_offsets), and the text read_date_time gives is
// then read by the model layer. Both throw helpers::LeftToTheTree for anything the tree
// road would refuse or read otherwise, and are TapeDates for read_tape_model.
//
// Includes simdjson: only units built with simdjson's flags include this.
#include <optional>

#include "vesk_core/helpers/json_tape.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace vesk_server_plugins::github::gql::fragments {

// The GraphQL mappings' rule (read_date_time): null and "" are no date.
std::optional<handler::model::DateTime> gql_date_time(simdjson::dom::element value);

// The REST records' rule (their from_dict reads only filled dates): null is no date, any
// other value must be a filled text.
std::optional<handler::model::DateTime> rest_date_time(simdjson::dom::element value);

}  // namespace vesk_server_plugins::github::gql::fragments
