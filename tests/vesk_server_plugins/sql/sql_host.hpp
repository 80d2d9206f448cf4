#pragma once
// The SQL plug-in on the shared plug-in test host, with short database time-outs, a
// master key, and a second client that may not read integrations.
#include <httplib.h>

#include <map>
#include <string>

#include "support/plugin_host.hpp"
#include "vesk_server_plugins/sql/plugin.hpp"

namespace sql_test {

using vesk_core::Json;
using Answer = vesk_test::HostAnswer;

inline constexpr const char* kMasterKey = "sql-master-key";

class SqlHost : public vesk_test::PluginTestHost {
public:
    // `settings` are set before the plug-in is built, over the host's own.
    explicit SqlHost(const std::map<std::string, std::string>& settings = {})
        : PluginTestHost(options(settings)), blind_(new_caller("blind", false)) {}

    vesk_server_plugins::sql::SqlApiPlugin& plugin() {
        return plugin_as<vesk_server_plugins::sql::SqlApiPlugin>("sql");
    }

    httplib::Headers blind_user() const { return blind_.headers(); }
    static httplib::Headers master() { return {{"X-Api-Key", kMasterKey}}; }

    Answer register_database(const Json& configuration, const httplib::Headers& headers) {
        return call("POST", "/connectors/sql/integrations", headers,
                    Json{{"auth_type", "custom"}, {"configuration", configuration}});
    }

    Answer query(const Json& body, const httplib::Headers& headers) {
        return call("POST", "/connectors/sql/query", headers, body);
    }

    // One tools/call on the SQL plug-in's MCP endpoint; the JSON-RPC result.
    Json mcp_call(const std::string& tool, const Json& arguments, const std::string& api_key) {
        return PluginTestHost::mcp_call("sql", tool, arguments, api_key);
    }

private:
    static vesk_test::PluginHostOptions options(const std::map<std::string, std::string>& settings) {
        vesk_test::PluginHostOptions out;
        out.plugins = {"sql"};
        out.whitelisted_keys = kMasterKey;
        out.settings = {{"VESK_SQL_CONNECT_TIMEOUT", "3"}, {"VESK_SQL_STATEMENT_TIMEOUT", "5"}};
        for (const auto& [key, value] : settings) out.settings[key] = value;
        return out;
    }

    vesk_test::HostCaller blind_;
};

}  // namespace sql_test
