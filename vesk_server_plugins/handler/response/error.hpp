#pragma once
// The description of an error (message, source, reference), offered to plug-ins.
#include <string>

#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::handler {

struct ErrorResponse {
    std::string message;
    std::string source;
    std::string reference_id;

    static constexpr const char* model_description = "Error response entity.";
    static constexpr auto fields = model::fields(model::field(&ErrorResponse::message, "message"),
                                                 model::field(&ErrorResponse::source, "source"),
                                                 model::field(&ErrorResponse::reference_id, "reference_id"));
};

}  // namespace vesk_server_plugins::handler
