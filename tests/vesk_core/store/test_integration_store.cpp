#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "vesk_core/crypto/random.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/store/cached_integration_service.hpp"
#include "vesk_core/store/sql_integration_service.hpp"
#include "vesk_core/support/store_backends.hpp"

namespace vesk_core::store {
namespace {

using vesk_test::Backend;

class IntegrationStoreTest : public vesk_test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The store as the host builds it: every read below after a write checks that the
        // write dropped what the cache held.
        service_ = std::make_unique<CachedIntegrationService>(std::make_shared<SqlIntegrationService>(database_, box_),
                                                              std::chrono::hours(1));
    }

    ThirdPartyIntegrationAuth record(const std::string& identifier, const std::string& connector = "github") const {
        ThirdPartyIntegrationAuth r;
        r.client_id = client_;
        r.user_id = user_;
        r.connector = connector;
        r.user_identifier = identifier;
        r.auth_string = "secret-of-" + identifier;
        r.auth_scopes = {"repo", "read:org"};
        return r;
    }

    std::string raw_auth_string(const std::string& id) {
        return database_->query_text("SELECT auth_string FROM integrations WHERE id = :id", {id}).value_or("");
    }

    std::vector<std::string> identifiers(const std::vector<ThirdPartyIntegrationAuth>& records) {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r.user_identifier);
        return out;
    }

    std::shared_ptr<const crypto::SecretBox> box_ = std::make_shared<crypto::SecretBox>(crypto::random_bytes(32));
    std::unique_ptr<ThirdPartyIntegrationService> service_;
    std::string client_ = crypto::random_uuid();
    std::string user_ = crypto::random_uuid();
};

TEST_P(IntegrationStoreTest, CreatesReadsListsAndRefusesDuplicates) {
    const auto created = service_->create_integration(record("alice"));
    EXPECT_EQ(created.id.size(), 36u);
    EXPECT_TRUE(created.selected);
    EXPECT_FALSE(created.created_at.empty());

    const auto found = service_->get_integration(client_, user_, "github", "alice");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, created);
    EXPECT_EQ(found->auth_string, "secret-of-alice");
    EXPECT_EQ(found->auth_scopes, (std::vector<std::string>{"repo", "read:org"}));

    EXPECT_THROW(service_->create_integration(record("alice")), UserAlreadyExistsException);
    const auto second = service_->create_integration(record("bob"));
    EXPECT_FALSE(second.selected);
    service_->create_integration(record("alice", "google_drive"));

    EXPECT_EQ(identifiers(service_->get_integrations(client_, user_, "github")),
              (std::vector<std::string>{"alice", "bob"}));
    EXPECT_TRUE(service_->has_integration(client_, user_, "github"));
    EXPECT_FALSE(service_->has_integration(client_, user_, "twitter"));

    // Another client's view of the same user, and another user, see nothing.
    const std::string other = crypto::random_uuid();
    EXPECT_FALSE(service_->get_integration(other, user_, "github", "alice"));
    EXPECT_FALSE(service_->has_integration(other, user_, "github"));
    EXPECT_FALSE(service_->has_integration(client_, other, "github"));
    EXPECT_FALSE(service_->get_specific_or_default_integration(client_, other, "github", std::nullopt));
}

TEST_P(IntegrationStoreTest, SelectionFollowsSetAndDelete) {
    service_->create_integration(record("alice"));
    service_->create_integration(record("bob"));
    service_->create_integration(record("carol"));
    const auto default_of = [&](std::optional<std::string> identifier = std::nullopt) {
        const auto r = service_->get_specific_or_default_integration(client_, user_, "github", identifier);
        return r ? r->user_identifier : std::string("<none>");
    };
    EXPECT_EQ(default_of(), "alice");
    EXPECT_EQ(default_of(std::string("")), "alice");
    EXPECT_EQ(default_of(std::string("bob")), "bob");
    EXPECT_EQ(default_of(std::string("nobody")), "<none>");

    service_->set_selected_integration(client_, user_, "github", "carol");
    EXPECT_EQ(default_of(), "carol");
    int selected = 0;
    for (const auto& r : service_->get_integrations(client_, user_, "github")) selected += r.selected ? 1 : 0;
    EXPECT_EQ(selected, 1);
    EXPECT_THROW(service_->set_selected_integration(client_, user_, "github", "nobody"), NotFoundException);
    EXPECT_EQ(default_of(), "carol");

    // Deleting the selected record hands the mark to the most recently updated one.
    const auto bob = *service_->get_integration(client_, user_, "github", "bob");
    service_->update_integration_auth(bob, "fresh", {});
    service_->delete_integration(client_, user_, "github", "carol");
    EXPECT_EQ(default_of(), "bob");
    EXPECT_THROW(service_->delete_integration(client_, user_, "github", "carol"), NotFoundException);
    service_->delete_integration(client_, user_, "github", "alice");
    service_->delete_integration(client_, user_, "github", "bob");
    EXPECT_EQ(default_of(), "<none>");
    EXPECT_FALSE(service_->has_integration(client_, user_, "github"));
}

TEST_P(IntegrationStoreTest, UpdatesCredentialsForLaterLookups) {
    const auto created = service_->create_integration(record("alice"));
    const auto updated = service_->update_integration_auth(created, R"({"access_token": "new"})", {"tweet.read"});
    EXPECT_EQ(updated.auth_string, R"({"access_token": "new"})");
    EXPECT_EQ(updated.auth_scopes, std::vector<std::string>{"tweet.read"});
    EXPECT_GE(updated.updated_at, created.updated_at);
    EXPECT_EQ(service_->get_integration(client_, user_, "github", "alice")->auth_string, R"({"access_token": "new"})");

    // A record without its id is found by its owner and identifier.
    ThirdPartyIntegrationAuth by_name = record("alice");
    service_->update_integration_auth(by_name, "third", {});
    EXPECT_EQ(service_->get_integration(client_, user_, "github", "alice")->auth_string, "third");

    service_->delete_integration(client_, user_, "github", "alice");
    EXPECT_THROW(service_->update_integration_auth(created, "x", {}), NotFoundException);
}

TEST_P(IntegrationStoreTest, ListsAndDeletesByConnectorAcrossOwners) {
    const auto mine = service_->create_integration(record("alice"));
    auto theirs = record("zed");
    theirs.client_id = crypto::random_uuid();
    theirs.user_id = crypto::random_uuid();
    const auto other = service_->create_integration(theirs);
    service_->create_integration(record("alice", "sql"));

    const auto github = service_->get_integrations_by_connector("github");
    EXPECT_EQ(identifiers(github), (std::vector<std::string>{"alice", "zed"}));
    EXPECT_EQ(service_->delete_integrations({mine.id, other.id, crypto::random_uuid()}), 2u);
    EXPECT_TRUE(service_->get_integrations_by_connector("github").empty());
    EXPECT_EQ(service_->get_integrations_by_connector("sql").size(), 1u);
    EXPECT_EQ(service_->delete_integrations({}), 0u);
}

TEST_P(IntegrationStoreTest, CredentialsAreSealedAtRestAndAWrongKeyFailsClearly) {
    const auto created = service_->create_integration(record("alice"));
    const std::string raw = raw_auth_string(created.id);
    EXPECT_EQ(raw.rfind("v1:", 0), 0u);
    EXPECT_EQ(raw.find("secret-of-alice"), std::string::npos);

    SqlIntegrationService wrong_key(database_, std::make_shared<crypto::SecretBox>(crypto::random_bytes(32)));
    try {
        wrong_key.get_integration(client_, user_, "github", "alice");
        FAIL() << "opened with the wrong key";
    } catch (const InternalError& error) {
        // The caller's answer is a bare 500; the cause, for the log, names the record.
        EXPECT_EQ(error.status_code(), 500);
        EXPECT_EQ(error.message(), "Internal Server Error");
        EXPECT_NE(error.cause().find(created.id), std::string::npos) << error.cause();
        EXPECT_EQ(error.cause().find("secret-of-alice"), std::string::npos);
    }

    // A sealed value copied into another row does not open there.
    const auto bob = service_->create_integration(record("bob"));
    database_->execute("UPDATE integrations SET auth_string = :a WHERE id = :id", {raw, bob.id});
    EXPECT_THROW(service_->get_integration(client_, user_, "github", "bob"), VeskException);
    EXPECT_EQ(service_->get_integration(client_, user_, "github", "alice")->auth_string, "secret-of-alice");
}

TEST_P(IntegrationStoreTest, ConcurrentLinksOfOneAccountStoreOneRecord) {
    constexpr int kThreads = 8;
    std::atomic<int> stored{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                service_->create_integration(record("same"));
                ++stored;
            } catch (const UserAlreadyExistsException&) {
                ++refused;
            }
            service_->create_integration(record("own-" + std::to_string(t)));
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(stored.load(), 1);
    EXPECT_EQ(refused.load(), kThreads - 1);
    const auto all = service_->get_integrations(client_, user_, "github");
    EXPECT_EQ(all.size(), std::size_t(kThreads + 1));
    int selected = 0;
    for (const auto& r : all) selected += r.selected ? 1 : 0;
    EXPECT_EQ(selected, 1);
}

TEST_P(IntegrationStoreTest, SchemaIsVersionedAndReopeningKeepsData) {
    EXPECT_EQ(database_->schema_version(), Database::kSchemaVersion);
    service_->create_integration(record("alice"));
    auto reopened = Database::open(options_);
    EXPECT_EQ(reopened->schema_version(), Database::kSchemaVersion);
    SqlIntegrationService again(reopened, box_);
    EXPECT_TRUE(again.get_integration(client_, user_, "github", "alice"));
}

// What another process writes to the shared database is seen once the time to live has
// passed; with none, at once.
TEST_P(IntegrationStoreTest, AnotherWritersChangesAreSeenAfterTheTimeToLive) {
    const auto created = service_->create_integration(record("alice"));
    SqlIntegrationService other_process(database_, box_);
    CachedIntegrationService uncached(std::make_shared<SqlIntegrationService>(database_, box_),
                                      std::chrono::milliseconds::zero());
    EXPECT_EQ(service_->get_specific_or_default_integration(client_, user_, "github", std::nullopt)->auth_string,
              "secret-of-alice");
    EXPECT_EQ(service_->get_integration(client_, user_, "github", "alice")->auth_string, "secret-of-alice");

    other_process.update_integration_auth(created, "changed elsewhere", {});
    EXPECT_EQ(service_->get_integration(client_, user_, "github", "alice")->auth_string, "secret-of-alice");
    EXPECT_EQ(uncached.get_integration(client_, user_, "github", "alice")->auth_string, "changed elsewhere");

    // An account linked elsewhere is found at once: absent records are never kept.
    EXPECT_FALSE(service_->get_integration(client_, user_, "github", "bob"));
    other_process.create_integration(record("bob"));
    EXPECT_TRUE(service_->get_integration(client_, user_, "github", "bob"));
}

INSTANTIATE_TEST_SUITE_P(Databases, IntegrationStoreTest, testing::Values(Backend::Sqlite, Backend::Postgresql),
                         vesk_test::backend_name);

TEST(Database, AnUnreachableServerIsA503) {
    DatabaseOptions options;
    options.kind = DatabaseKind::Postgresql;
    options.target = "postgresql://nobody:pw@127.0.0.1:1/none?connect_timeout=2";
    options.pool_size = 1;
    try {
        Database::open(options);
        FAIL() << "opened";
    } catch (const ServiceUnavailable& error) {
        EXPECT_EQ(error.status_code(), 503);
        EXPECT_EQ(error.message(), "Store unavailable");  // the driver's text goes to the log
        EXPECT_EQ(error.cause().find(":pw@"), std::string::npos);
    }
    options.schema = "bad; DROP";
    EXPECT_THROW(Database::open(options), std::invalid_argument);
    EXPECT_THROW(Database::open_default(std::string("mysql://x"), "/tmp"), std::invalid_argument);
}

}  // namespace
}  // namespace vesk_core::store
