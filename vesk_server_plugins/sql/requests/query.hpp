#pragma once
// The body of POST /query (and the arguments of the MCP tool "sql_query").
#include <optional>
#include <string>

#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::sql::requests {

struct SqlQueryRequest : handler::BaseRequestModel {
    std::string query;
    std::optional<handler::model::JsonObject> variables;

    static constexpr const char* model_name = "SqlQueryRequest";
    static constexpr const char* model_description = "The SQL query request.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&SqlQueryRequest::query, "query").description("The SQL query to be executed."),
        handler::model::field(&SqlQueryRequest::variables, "variables")
            .description("Variables to be passed to the query. Defaults to None."));
};

}  // namespace vesk_server_plugins::sql::requests
