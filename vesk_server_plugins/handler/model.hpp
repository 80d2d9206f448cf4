#pragma once
// The base of request bodies: an optional list of dot paths that keeps only those parts
// of the response data.
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::handler {

struct BaseRequestModel : model::BaseModel {
    std::optional<std::vector<std::string>> response_fields;

    static constexpr const char* model_description = "Base model for all requests that enables response field filtering.";
    static constexpr auto fields = model::fields(
        model::field(&BaseRequestModel::response_fields, "response_fields")
            .description("List of dot-notation paths to include in the response"));
};

}  // namespace vesk_server_plugins::handler
