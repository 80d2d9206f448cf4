#pragma once
// POST /query: runs the caller's SQL on the database of their active SQL integration.
#include <functional>
#include <memory>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http/background_tasks.hpp"
#include "vesk_server_plugins/handler/handler_result.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/router.hpp"
#include "vesk_server_plugins/sql/database/connection_pool.hpp"
#include "vesk_server_plugins/sql/requests/query.hpp"

namespace vesk_server_plugins::sql::routes {

class SqlQueryRoutes {
public:
    // Gives the stored database URL of the caller's active SQL integration, or throws.
    using ActiveIntegration = std::function<std::string(const handler::ExposedDefaultHeaders&)>;

    // Registers the handler `query` for POST "/query" on the router.
    SqlQueryRoutes(std::shared_ptr<handler::Router> router, ActiveIntegration get_active_integration,
                   std::shared_ptr<database::ConnectionPools> pools);

    // The rows leave as the text the connection wrote, without becoming JSON values
    // again (a field selection reads them back); a count is {"affected_rows": n}. The
    // background tasks are unused; the route's listed parameters name them.
    handler::HandlerResult query(const requests::SqlQueryRequest& request, const handler::ExposedDefaultHeaders& headers,
                                 vesk_core::http::BackgroundTasks& background_tasks);

    static const char* const kQueryDoc;

private:
    std::shared_ptr<handler::Router> router_;
    ActiveIntegration get_active_integration_;
    std::shared_ptr<database::ConnectionPools> pools_;
};

}  // namespace vesk_server_plugins::sql::routes
