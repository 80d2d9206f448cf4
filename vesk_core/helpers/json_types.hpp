#pragma once
// The one JSON type of the project. Objects keep their members in insertion order,
// which the catalogue, JSON Schema output and the envelope rely on.
#include <nlohmann/json.hpp>

namespace vesk_core {
using Json = nlohmann::ordered_json;
}  // namespace vesk_core
