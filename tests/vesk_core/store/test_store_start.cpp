// What a store start leaves on disk and how it holds the credential key to the store:
// private modes for the data folder, the SQLite files and the generated key, and the
// key check that refuses a key other than the store's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/crypto/random.hpp"
#include "vesk_core/crypto/secret_box.hpp"
#include "vesk_core/host/services.hpp"
#include "vesk_core/store/secret_key_check.hpp"
#include "vesk_core/store/sql_integration_service.hpp"
#include "vesk_core/support/store_backends.hpp"
#include "support/temp_dir.hpp"

namespace vesk_core::store {
namespace {

unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0xFFFF;
    return info.st_mode & 0777;
}

// The store on SQLite in `data_dir`, whatever the environment says about the store.
host::StoreServices sqlite_store(const std::string& data_dir, const std::string& key = "") {
    ConfigService config;
    config.set_override("VESK_DATABASE_URL", "");
    config.set_override("VESK_SECRET_KEY", key);
    return host::build_store_services(config, data_dir);
}

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(StoreStart, DataFolderStoreFilesAndGeneratedKeyAreTheOwnersAlone) {
    const UmaskScope umask(022);
    vesk_test::TempDir dir;
    const auto data = dir.path() / "nested" / "var";
    {
        const auto store = sqlite_store(data.string());
        store.client_aware_service->create_client("c", false);  // a write, so the WAL files exist
        EXPECT_EQ(mode_of(data), 0700u);
        for (const char* name : {"vesk.db", "vesk.db-wal", "vesk.db-shm", "secret.key"}) {
            EXPECT_EQ(mode_of(data / name), 0600u) << name;
        }
    }
    // A folder the owner made keeps its mode.
    const auto own = dir.path() / "own";
    std::filesystem::create_directories(own);
    ::chmod(own.c_str(), 0750);
    sqlite_store(own.string());
    EXPECT_EQ(mode_of(own), 0750u);
    EXPECT_EQ(mode_of(own / "vesk.db"), 0600u);
}

TEST(StoreStart, AnotherValidKeyIsRefusedAtStartWithoutShowingIt) {
    vesk_test::TempDir dir;
    const std::string key = crypto::base64_encode(crypto::random_bytes(32));
    const std::string other = crypto::base64_encode(crypto::random_bytes(32));
    sqlite_store(dir.str(), key);
    EXPECT_NO_THROW(sqlite_store(dir.str(), key));
    try {
        sqlite_store(dir.str(), other);
        FAIL() << "started with another key";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("VESK_SECRET_KEY is not the key"), std::string::npos) << text;
        EXPECT_EQ(text.find(other), std::string::npos);
        EXPECT_EQ(text.find(key), std::string::npos);
    }
}

// A key file this start made stays only once the store took the key: a lost secret.key
// is refused at the next start, and no new key is left to stand in for it.
TEST(StoreStart, AStartRefusedForAMissingKeyFileWritesNone) {
    vesk_test::TempDir dir;
    const auto key_file = dir.path() / "secret.key";
    std::string kept;
    {
        const auto store = sqlite_store(dir.str());
        store.client_aware_service->create_client("c", false);
        std::ifstream in(key_file);
        std::getline(in, kept);
    }
    ASSERT_FALSE(kept.empty());
    std::filesystem::remove(key_file);
    for (int start = 0; start < 2; ++start) {
        try {
            sqlite_store(dir.str());
            FAIL() << "started with a key made for the occasion";
        } catch (const SecretKeyRefused& refused) {
            EXPECT_NE(std::string(refused.what()).find("secret.key was missing"), std::string::npos) << refused.what();
        }
        EXPECT_FALSE(std::filesystem::exists(key_file));
    }
    // A wrong key given as the setting writes no file either.
    EXPECT_THROW(sqlite_store(dir.str(), crypto::base64_encode(crypto::random_bytes(32))), SecretKeyRefused);
    EXPECT_FALSE(std::filesystem::exists(key_file));

    std::ofstream(key_file) << kept << "\n";
    EXPECT_NO_THROW(sqlite_store(dir.str()));
}

class KeyCheckTest : public vesk_test::StoreTest {
protected:
    std::shared_ptr<const crypto::SecretBox> key_ = std::make_shared<crypto::SecretBox>(crypto::random_bytes(32));
    crypto::SecretBox other_{crypto::random_bytes(32)};
};

TEST_P(KeyCheckTest, StoresFromBeforeTheCheckGetItAndKeepTheirCredentials) {
    // A store with a credential and no check value, as earlier versions left it.
    const std::string id = crypto::random_uuid();
    const std::string client = crypto::random_uuid();
    const std::string user = crypto::random_uuid();
    database_->execute(
        "INSERT INTO integrations (id, client_id, user_id, connector, user_identifier, auth_string, auth_scopes,"
        " selected, created_at, updated_at) VALUES (:id, :c, :u, 'github', 'octo', :a, '[]', 1, 'now', 'now')",
        {id, client, user, key_->seal("token", credential_place(id))});
    ASSERT_FALSE(database_->query_text("SELECT sealed FROM secret_key_check"));

    // A wrong key must not become the store's key by starting first.
    EXPECT_THROW(check_secret_key(*database_, other_, "refused"), std::runtime_error);
    EXPECT_FALSE(database_->query_text("SELECT sealed FROM secret_key_check"));

    EXPECT_NO_THROW(check_secret_key(*database_, *key_, "refused"));
    EXPECT_TRUE(database_->query_text("SELECT sealed FROM secret_key_check"));
    EXPECT_NO_THROW(check_secret_key(*database_, *key_, "refused"));
    EXPECT_EQ(database_->query_text("SELECT COUNT(*) FROM secret_key_check"), "1");
    try {
        check_secret_key(*database_, other_, "refused");
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "refused");
    }
    const SqlIntegrationService same_key(database_, key_);
    EXPECT_EQ(same_key.get_integration(client, user, "github", "octo")->auth_string, "token");
}

// What this process writes on standard error (fd 2, where libpq prints a server's
// notices) while it lives.
class StandardErrorCapture {
public:
    explicit StandardErrorCapture(const std::filesystem::path& file) : file_(file), saved_(::dup(2)) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StandardErrorCapture() { restore(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    std::string text() {
        restore();
        std::ifstream in(file_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    void restore() {
        if (saved_ < 0) return;
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }

    std::filesystem::path file_;
    int saved_;
};

using StoreOpenTest = vesk_test::StoreTest;

// Every command opens the store, so a start on a store that is already set up must not
// print the server's "already exists, skipping" notices.
TEST_P(StoreOpenTest, OpeningAnExistingStoreAgainPrintsNothing) {
    StandardErrorCapture captured(dir_.path() / "stderr.txt");
    for (int start = 0; start < 2; ++start) {
        const auto again = Database::open(options_);
        EXPECT_EQ(again->schema_version(), database_->schema_version());
    }
    const std::string printed = captured.text();
    EXPECT_EQ(printed.find("NOTICE"), std::string::npos) << printed;
    EXPECT_EQ(printed, "");
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreOpenTest,
                         testing::Values(vesk_test::Backend::Sqlite, vesk_test::Backend::Postgresql),
                         vesk_test::backend_name);

INSTANTIATE_TEST_SUITE_P(Backends, KeyCheckTest,
                         testing::Values(vesk_test::Backend::Sqlite, vesk_test::Backend::Postgresql),
                         vesk_test::backend_name);

}  // namespace
}  // namespace vesk_core::store
