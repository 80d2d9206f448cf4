#pragma once
// The one JSON type of the project. Objects keep their members in insertion order,
// which the catalogue, JSON Schema output and the envelope rely on, and find members
// through a hash index, so that building or parsing an object costs linear time
// (json_member_map.hpp).
#include <nlohmann/json.hpp>

#include "vesk_core/helpers/json_member_map.hpp"

namespace vesk_core {
using Json = nlohmann::basic_json<json_detail::IndexedMemberMap>;
}  // namespace vesk_core
