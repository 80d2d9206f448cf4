#include "vesk_server_plugins/sql/routes/query.hpp"

#include <memory>
#include <optional>
#include <string>

#include "vesk_server_plugins/handler/route.hpp"
#include "vesk_server_plugins/sql/service/query.hpp"

namespace vesk_server_plugins::sql::routes {
namespace {

// The rows' text is in the answer's form already (snake-case keys), so the envelope holds
// it as written.
class SqlRowsText final : public handler::TypedData {
public:
    explicit SqlRowsText(std::string text) : text_(std::move(text)) {}
    vesk_core::Json take_json() override { return vesk_core::Json::parse(text_); }
    vesk_core::Json json() const override { return vesk_core::Json::parse(text_); }
    void write_json(std::string& out) const override { out += text_; }
    std::optional<std::string> take_text() override { return std::move(text_); }

private:
    std::string text_;
};

}  // namespace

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
    router_->post("/query")(
        handler::declare_result<vesk_core::Json>(handler::route("query", kQueryDoc, &SqlQueryRoutes::query, this)));
}

handler::HandlerResult SqlQueryRoutes::query(const requests::SqlQueryRequest& request,
                                             const handler::ExposedDefaultHeaders& headers,
                                             vesk_core::http::BackgroundTasks& /*background_tasks*/) {
    const std::string integration_url = get_active_integration_(headers);
    std::optional<vesk_core::Json> variables;
    if (request.variables) variables = request.variables->value;
    database::QueryResult result = service::run_sql(*pools_, integration_url, request.query, variables);
    if (!result.returns_rows) return handler::HandlerResult::value(vesk_core::Json{{"affected_rows", result.affected_rows}});
    return handler::HandlerResult::typed(handler::HandlerResult::Kind::Value,
                                         std::make_shared<SqlRowsText>(std::move(result.rows_text)), nullptr);
}

}  // namespace vesk_server_plugins::sql::routes
