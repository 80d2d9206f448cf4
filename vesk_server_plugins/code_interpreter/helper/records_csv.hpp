#pragma once
// Records as one CSV text: a header row of the column names (every key, in the order of
// its first appearance), one row per record, no index column, "\n" line ends. Texts as
// they are, numbers in JSON form, booleans True/False, null and missing keys empty,
// nested values as JSON text; a cell holding a comma, a quote or a line break is quoted
// with its quotes doubled.
#include <string>
#include <vector>

#include "vesk_server_plugins/handler/model/traits.hpp"

namespace vesk_server_plugins::code_interpreter::helper {

std::string records_to_csv(const std::vector<handler::model::JsonObject>& records);

}  // namespace vesk_server_plugins::code_interpreter::helper
