// The SQL plug-in's settings as an operator gives them.
#include <gtest/gtest.h>

#include <stdexcept>

#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/sql/database/settings.hpp"

namespace {

using vesk_server_plugins::sql::database::SqlSettings;

TEST(SqlSettings, TheAnswerLimitIs64MiBUnlessSet) {
    vesk_core::ConfigService config;
    EXPECT_EQ(SqlSettings::from_config(config).max_result_bytes, std::size_t{64} << 20);
    EXPECT_EQ(SqlSettings{}.max_result_bytes, std::size_t{64} << 20);
    config.set_override("VESK_SQL_MAX_RESULT_BYTES", "1000");
    EXPECT_EQ(SqlSettings::from_config(config).max_result_bytes, 1000U);
    config.set_override("VESK_SQL_MAX_RESULT_BYTES", "64MiB");  // a size, as every byte setting takes one
    EXPECT_EQ(SqlSettings::from_config(config).max_result_bytes, std::size_t{64} << 20);
}

TEST(SqlSettings, AnAnswerLimitThatIsNoPositiveSizeStopsTheStart) {
    for (const char* value : {"0", "-1", "64MB", "1e9", "many"}) {
        vesk_core::ConfigService config;
        config.set_override("VESK_SQL_MAX_RESULT_BYTES", value);
        try {
            SqlSettings::from_config(config);
            ADD_FAILURE() << value << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("VESK_SQL_MAX_RESULT_BYTES"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
