#pragma once
// The "body" entry of a wrapper's parameters is the JSON request body, not a query
// parameter: this splits it off.
#include <optional>
#include <utility>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::google::services {

// (the parameters without "body", the body or none).
inline std::pair<vesk_core::Json, std::optional<vesk_core::Json>> split_body(vesk_core::Json params) {
    std::optional<vesk_core::Json> body;
    if (const auto it = params.find("body"); it != params.end()) {
        body = *it;
        params.erase("body");
    }
    return {std::move(params), std::move(body)};
}

}  // namespace vesk_server_plugins::google::services
