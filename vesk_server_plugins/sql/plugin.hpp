#pragma once
// The SQL database plug-in: a user registers a PostgreSQL or MySQL/MariaDB database by
// URL or by its parts (a custom configuration, proved by one test connection before it
// is stored), and POST /query runs SQL on it. The stored credential is the database
// URL; its identifier is the configuration identifier (service/url.hpp). Queries run on
// pooled connections kept per database URL; removing an integration closes its pool.
#include <memory>
#include <string>

#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/common/integration_hooks.hpp"
#include "vesk_server_plugins/common/plugin.hpp"
#include "vesk_server_plugins/sql/config.hpp"
#include "vesk_server_plugins/sql/database/connection_pool.hpp"
#include "vesk_server_plugins/sql/router.hpp"

namespace vesk_server_plugins::sql {

using handler::ExposedDefaultHeaders;
using vesk_core::Json;

class SqlApiPlugin : public common::ThirdPartyIntegrationPlugin {
public:
    VESK_PLUGIN_IDENTITY("sql", "0.1.0", "SQL plugin");

    explicit SqlApiPlugin(const vesk_core::plugin::PluginContext& context);
    ~SqlApiPlugin() override;

    // initialize_custom_configuration answers {"configuration_id": ...,
    // "configuration_name": ...} of the stored record; get_integration the record with
    // the secrets of its URL masked (the stored record is unchanged).
    VESK_INTEGRATION_HOOKS(std::string, override);

    const std::shared_ptr<database::ConnectionPools>& pools() const noexcept { return pools_; }

private:
    // IntegrationExistsException (409) when the user already holds the identifier; the
    // store answering NotFoundException counts as "not held".
    void check_if_configuration_exists(const std::string& client_id, const std::string& user_id,
                                       const SqlConfig& configuration) const;
    // Opens and closes one connection; ValueError with the reason when that fails.
    void validate_configuration(const SqlConfig& configuration) const;

    database::SqlSettings settings_;
    std::shared_ptr<database::ConnectionPools> pools_;
    std::unique_ptr<SqlApiRouter> routes_;
};

}  // namespace vesk_server_plugins::sql
