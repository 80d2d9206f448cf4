// A database configuration checked while the process has no descriptor left is refused as
// the server's passing state (503 naming the open-file limit, Retry-After), never as the
// caller's configuration (400), and nothing is stored.
#include <gtest/gtest.h>

#include "sql_host.hpp"
#include "support/descriptors_taken.hpp"

namespace {

using sql_test::Json;
using sql_test::SqlHost;

TEST(SqlDescriptorLimit, AnIntegrationCreatedAtTheLimitIs503NotInvalidConfiguration) {
    SqlHost host;
    // No server listens there: without the limit this is 400 "Database connection failed".
    for (const char* url : {"postgresql://u:p@127.0.0.1:1/db", "mysql://u:p@127.0.0.1:1/db"}) {
        SCOPED_TRACE(url);
        const Json body{{"auth_type", "custom"}, {"configuration", {{"url", url}}}};
        const auto res = vesk_test::post_at_the_limit(host.port, "/connectors/sql/integrations", host.user(), body.dump());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 503) << res->body;
        EXPECT_EQ(res->get_header_value("Retry-After"), "1");
        EXPECT_NE(res->body.find("open-file limit (512 descriptors) and cannot open a connection to the database"),
                  std::string::npos)
            << res->body;
        EXPECT_EQ(host.register_database(Json{{"url", url}}, host.user()).status, 400);
    }
    EXPECT_EQ(host.call("GET", "/connectors/sql/integration-exists", host.user()).body["data"],
              (Json{{"has_integration", false}}));
}

}  // namespace
