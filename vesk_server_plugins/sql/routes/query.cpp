#include "vesk_server_plugins/sql/routes/query.hpp"

#include "vesk_core/helpers/memory_return.hpp"
#include "vesk_server_plugins/handler/route.hpp"
#include "vesk_server_plugins/sql/service/query.hpp"

namespace vesk_server_plugins::sql::routes {

// Also the description of the MCP tool "sql_query", so agents read it as written.
const char* const SqlQueryRoutes::kQueryDoc =
    "Handles the POST request to execute an SQL query.\n"
    "\n"
    "            This method is mapped to the POST route \"/query\". It processes an incoming\n"
    "            SQL query request, applying the necessary headers for response handling.\n"
    "            The function does not return any output or perform any visible action\n"
    "            since its functionality is not provided in the code.\n"
    "\n"
    "            Args:\n"
    "                request (SQLQueryRequest): The SQL query request object containing\n"
    "                    the details of the query to be executed.\n"
    "                headers (ExposedDefaultHeaders): The headers to be applied,\n"
    "                    which may include information for response management.\n"
    "\n"
    "            Returns:\n"
    "                The result of the SQL Query.\n"
    "            ";

SqlQueryRoutes::SqlQueryRoutes(std::shared_ptr<handler::Router> router, ActiveIntegration get_active_integration,
                               std::shared_ptr<database::ConnectionPools> pools)
    : router_(std::move(router)), get_active_integration_(std::move(get_active_integration)), pools_(std::move(pools)) {
    router_->post("/query")(handler::route("query", kQueryDoc, &SqlQueryRoutes::query, this));
}

vesk_core::Json SqlQueryRoutes::query(const requests::SqlQueryRequest& request,
                                      const handler::ExposedDefaultHeaders& headers,
                                      vesk_core::http::BackgroundTasks& background_tasks) {
    const std::string integration_url = get_active_integration_(headers);
    std::optional<vesk_core::Json> variables;
    if (request.variables) variables = request.variables->value;
    std::size_t rows_text_bytes = 0;
    vesk_core::Json answer = service::query_sql(*pools_, integration_url, request.query, variables, &rows_text_bytes);
    // The rows' many small blocks are freed only after this returns, once the answer is
    // written; glibc would keep them with this worker's arena for good.
    if (rows_text_bytes > static_cast<std::size_t>(vesk_core::helpers::kKeptHeapBytes)) {
        background_tasks.add_task(&vesk_core::helpers::return_free_memory);
    }
    return answer;
}

}  // namespace vesk_server_plugins::sql::routes
