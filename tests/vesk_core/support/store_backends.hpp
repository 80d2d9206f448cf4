#pragma once
// Opens a fresh store on each database the tests run against: a SQLite file in a
// temporary folder, or a schema of its own on the PostgreSQL of VESK_TEST_POSTGRES_URL.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/services_env.hpp"
#include "vesk_core/store/database.hpp"
#include "support/temp_dir.hpp"

namespace vesk_test {

enum class Backend { Sqlite, Postgresql };

inline std::string backend_name(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgresql";
}

class StoreTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgresql) {
            std::string url;
            VESK_REQUIRE_SERVICE("VESK_TEST_POSTGRES_URL", url);
            options_.kind = vesk_core::store::DatabaseKind::Postgresql;
            options_.target = url;
            options_.schema = "t_" + vesk_core::crypto::hex_encode(vesk_core::crypto::random_bytes(6));
            options_.pool_size = 4;
        } else {
            options_.kind = vesk_core::store::DatabaseKind::Sqlite;
            options_.target = (dir_.path() / "vesk.db").string();
            options_.pool_size = 4;
        }
        database_ = vesk_core::store::Database::open(options_);
    }

    void TearDown() override {
        if (database_ && options_.schema) {
            database_->execute("DROP SCHEMA \"" + *options_.schema + "\" CASCADE");
        }
    }

    TempDir dir_;
    vesk_core::store::DatabaseOptions options_;
    std::shared_ptr<vesk_core::store::Database> database_;
};

}  // namespace vesk_test
