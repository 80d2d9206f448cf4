#pragma once
// The counts per author (or another key) that the search and commit answers carry.
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::github::base {

// Value of `key` -> {"total_items", "repositories" (sorted)}, most items first, ties in
// first-met order. `items` is an array of objects.
vesk_core::Json count_items(const vesk_core::Json& items, const std::string& key = "author");

}  // namespace vesk_server_plugins::github::base
