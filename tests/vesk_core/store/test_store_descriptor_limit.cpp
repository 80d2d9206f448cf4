// The store at the open-file limit: a statement SQLite needs a new file for (another
// database attached) is refused 503 naming the limit with Retry-After, not "Store unavailable" or a
// 500; a write on the files already open goes through; nothing is stored half; once
// descriptors are free the refused statement runs.
#include <gtest/gtest.h>

#include <string>

#include "support/descriptors_taken.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/store/database.hpp"

namespace vesk_core::store {
namespace {

TEST(StoreAtTheDescriptorLimit, AStatementThatNeedsAFileIs503NamingTheLimitAndAWriteLosesNothing) {
    vesk_test::TempDir dir;
    DatabaseOptions options;
    options.target = dir.str() + "/vesk.db";
    options.pool_size = 1;
    auto database = Database::open(options);
    database->execute("CREATE TABLE probe (x TEXT NOT NULL)");
    database->execute("INSERT INTO probe (x) VALUES ('before')");
    const std::string attached = dir.str() + "/other.db";
    {
        const vesk_test::DescriptorsTaken taken;
        database->execute("INSERT INTO probe (x) VALUES ('at the limit')");
        try {
            database->execute("ATTACH DATABASE :file AS other", {attached});
            ADD_FAILURE() << "SQLite opened a file without a descriptor";
        } catch (const ServerBusy& busy) {
            EXPECT_EQ(busy.retry_after_seconds(), 1u);
            EXPECT_NE(std::string(busy.what()).find("open-file limit (512 descriptors) and cannot open the store"),
                      std::string::npos)
                << busy.what();
        }
    }
    EXPECT_EQ(database->query_text("SELECT group_concat(x, ',') FROM probe"), "before,at the limit");
    database->execute("ATTACH DATABASE :file AS other", {attached});
}

}  // namespace
}  // namespace vesk_core::store
