// A SQLite store that can no longer be written (files made unwritable, a full disk) is the
// server's own fault: 503 "Store unavailable" with the cause kept for the log, nothing
// stored half, the process alive (no SIGBUS through the mapped -shm file), and a start
// that names the file it cannot write.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"
#include "support/unwritable.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/store/database.hpp"
#include "vesk_core/store/soci.hpp"

namespace vesk_core::store {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<Database> open_sqlite(const fs::path& file) {
    DatabaseOptions options;
    options.kind = DatabaseKind::Sqlite;
    options.target = file.string();
    options.pool_size = 2;
    options.busy_timeout = std::chrono::milliseconds(200);
    auto database = Database::open(options);
    database->execute("CREATE TABLE IF NOT EXISTS probe (x TEXT NOT NULL)");
    return database;
}

long long rows(Database& database) { return std::stoll(database.query_text("SELECT COUNT(*) FROM probe").value()); }

// The answer a caller would get: the 503 and its text alone. Returns the logged cause.
std::string expect_store_unavailable(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "the call succeeded";
    } catch (const ServiceUnavailable& error) {
        EXPECT_EQ(error.status_code(), 503);
        EXPECT_EQ(error.message(), "Store unavailable");
        EXPECT_FALSE(error.cause().empty());
        return error.cause();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "another error: " << error.what();
    }
    return "";
}

TEST(StoreFaults, AStartNamesTheStoreFileItCannotWrite) {
    vesk_test::TempDir dir;
    const fs::path file = dir.path() / "vesk.db";
    // Another process (a worker, the command line) holds the store open, so its -wal and
    // -shm files exist while this one starts.
    const auto holder = open_sqlite(file);
    holder->execute("INSERT INTO probe (x) VALUES ('a')");
    for (const std::string suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE("vesk.db" + suffix);
        ASSERT_TRUE(fs::exists(file.string() + suffix));
        vesk_test::Unwritable unwritable(file.string() + suffix);
        if (!unwritable.works()) GTEST_SKIP() << "this process writes files whatever their mode";
        const std::string cause = expect_store_unavailable([&] { open_sqlite(file); });
        EXPECT_NE(cause.find(file.string() + suffix + ":"), std::string::npos) << cause;
    }
    EXPECT_EQ(rows(*holder), 1);
}

TEST(StoreFaults, AStartNamesAFolderWhereTheWalFilesCannotBeMade) {
    vesk_test::TempDir dir;
    const fs::path folder = dir.path() / "var";
    fs::create_directories(folder);
    open_sqlite(folder / "vesk.db");  // closed again: SQLite removes its -wal and -shm files
    ASSERT_FALSE(fs::exists(folder / "vesk.db-wal"));
    vesk_test::Unwritable unwritable(folder.string());
    if (!unwritable.works()) GTEST_SKIP() << "this process writes folders whatever their mode";
    const std::string cause = expect_store_unavailable([&] { open_sqlite(folder / "vesk.db"); });
    EXPECT_NE(cause.find(folder.string()), std::string::npos) << cause;
}

TEST(StoreFaults, ARunningStoreWhoseFilesCannotBeWrittenAnswers503AndRecovers) {
    for (const std::string suffix : {"-shm", "-wal"}) {
        SCOPED_TRACE("vesk.db" + suffix);
        vesk_test::TempDir dir;
        const fs::path file = dir.path() / "vesk.db";
        const auto database = open_sqlite(file);
        database->execute("INSERT INTO probe (x) VALUES ('before')");
        {
            vesk_test::Unwritable unwritable(file.string() + suffix);
            if (!unwritable.works()) GTEST_SKIP() << "this process writes files whatever their mode";
            // A write and a transaction of several: refused whole. Reading the -shm file's
            // pages is what raised SIGBUS, so reads are refused with it.
            expect_store_unavailable([&] { database->execute("INSERT INTO probe (x) VALUES ('lost')"); });
            expect_store_unavailable([&] {
                database->in_transaction([&](soci::session& session) {
                    session << "INSERT INTO probe (x) VALUES ('lost too')";
                    session << "INSERT INTO probe (x) VALUES ('lost three')";
                });
            });
            if (suffix == "-shm") expect_store_unavailable([&] { rows(*database); });
        }
        database->execute("INSERT INTO probe (x) VALUES ('after')");
        EXPECT_EQ(rows(*database), 2);
        EXPECT_EQ(database->query_text("SELECT COUNT(*) FROM probe WHERE x LIKE 'lost%'"), "0");
    }
}

// A disk of its own, filled up: the -wal file cannot grow.
class FullDisk {
public:
    explicit FullDisk(const fs::path& at) : at_(at) {
        fs::create_directories(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=512k") == 0;
    }
    ~FullDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const noexcept { return mounted_; }
    void fill() {
        std::ofstream filler(at_ / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 1024 && filler.write(block.data(), block.size()); ++i) {
        }
    }
    void make_room() { fs::remove(at_ / "filler"); }

private:
    fs::path at_;
    bool mounted_ = false;
};

TEST(StoreFaults, AFullDiskAnswers503AndStoresNothingHalf) {
    vesk_test::TempDir dir;
    FullDisk disk(dir.path() / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    const auto database = open_sqlite(dir.path() / "disk" / "vesk.db");
    disk.fill();
    const std::string value(2000, 'v');
    long long stored = 0;
    bool refused = false;
    for (int i = 0; i < 2000 && !refused; ++i) {
        try {
            database->execute("INSERT INTO probe (x) VALUES (?)", {value});
            ++stored;
        } catch (const ServiceUnavailable& error) {
            EXPECT_EQ(error.message(), "Store unavailable");
            refused = true;
        }
    }
    EXPECT_TRUE(refused) << stored << " rows fitted";
    disk.make_room();
    database->execute("INSERT INTO probe (x) VALUES ('after')");
    EXPECT_EQ(rows(*database), stored + 1);
}

}  // namespace
}  // namespace vesk_core::store
