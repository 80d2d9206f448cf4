/*
 * Runs the client and user services against a database to check whom an API key or a token lets
 * in. Creating a client hands back its key; that key issues a token for a user identifier, and key
 * and token together lead back to the user's id. Both services share one database, and some tests
 * also run SQL on it directly, to read what was stored or to change a row behind the services'
 * backs. Refusals are checked by exception type and, where a token is verified, by message too.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "vesk_core/authentication/store_client_service.hpp"
#include "vesk_core/authentication/store_user_service.hpp"
#include "vesk_core/crypto/hash.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/support/store_backends.hpp"

namespace vesk_core::authentication {
namespace {

using vesk_test::Backend;

class IdentityTest : public vesk_test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so it has
        // to be looked for here before database_ is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // Kept as the host keeps them, so each check below also runs against what is cached.
        clients_ = std::make_shared<StoreClientService>(database_, std::chrono::hours(1));
        // The user service is given the same client service the tests call, so a key made through
        // clients_ is known to users_.
        users_ = std::make_shared<StoreUserService>(database_, clients_, std::chrono::hours(1));
    }

    // Returns the message of the 401 that `call` must throw. A call that goes through records a
    // failure and yields an empty text; any other exception type is not caught here and fails the
    // test by itself.
    template <class Call>
    std::string unauthorized_message(Call&& call) {
        try {
            call();
        } catch (const UnauthorizedException& error) {
            EXPECT_EQ(error.status_code(), 401);
            return error.message();
        }
        ADD_FAILURE() << "accepted";
        return {};
    }

    std::shared_ptr<StoreClientService> clients_;
    std::shared_ptr<StoreUserService> users_;
};

TEST_P(IdentityTest, AClientKeyIsRandomShownOnceAndStoredOnlyAsItsDigest) {
    const auto created = clients_->create_client("reporting-app", true);
    EXPECT_EQ(created.api_key.size(), 43u);
    EXPECT_EQ(created.client.name, "reporting-app");
    EXPECT_TRUE(created.client.can_get_integrations);
    // The name is used a second time on purpose: names may repeat, and the new client still gets a
    // key of its own.
    EXPECT_NE(clients_->create_client("reporting-app", false).api_key, created.api_key);

    // A missing row becomes an empty text, which then fails the comparison with the digest instead
    // of throwing.
    const std::string stored_hash =
        database_->query_text("SELECT api_key_hash FROM clients WHERE id = :id", {created.client.id}).value_or("");
    EXPECT_EQ(stored_hash, crypto::sha256_hex(created.api_key));

    EXPECT_EQ(clients_->get_client_by_api_key(created.api_key), created.client);
    EXPECT_EQ(clients_->get_client(created.client.id), created.client);
    // Near misses of a valid key: padded with a blank on either side, cut by one character, or
    // replaced by its stored digest. The digest must fail, or reading the clients table would be
    // enough to act as a client.
    const std::pair<std::string, bool> keys[] = {
        {created.api_key, true},        {"", false}, {created.api_key + " ", false}, {" " + created.api_key, false},
        {stored_hash, false},           {created.api_key.substr(1), false},
    };
    for (const auto& [key, valid] : keys) EXPECT_EQ(clients_->is_api_key_valid(key), valid) << "'" << key << "'";
    EXPECT_THROW(clients_->create_client("", false), ValueError);
}

// `vesk client create` runs as a process of its own beside the server.
TEST_P(IdentityTest, AClientAddedByAnotherProcessIsFoundAtOnce) {
    const std::string key = "key-made-elsewhere";
    // The miss comes first on purpose. If the service remembered it for the cache's hour, the
    // lookup after the insert would still find nothing.
    EXPECT_FALSE(clients_->get_client_by_api_key(key));
    EXPECT_EQ(database_->execute("INSERT INTO clients (id, name, api_key_hash, created_at) VALUES"
                                 " ('00000000-0000-4000-8000-000000000001', 'elsewhere', :h, '2026-01-01')",
                                 {crypto::sha256_hex(key)}),
              1);
    ASSERT_TRUE(clients_->get_client_by_api_key(key));
    EXPECT_EQ(clients_->get_client_by_api_key(key)->name, "elsewhere");
}

TEST_P(IdentityTest, TokensNameTheirUserForTheirOwnClientOnly) {
    const auto app = clients_->create_client("app", false);
    const auto other = clients_->create_client("other", false);
    const auto issued = users_->issue_token(app.api_key, "alice@example.com", std::nullopt);
    EXPECT_EQ(issued.token.size(), 43u);
    EXPECT_FALSE(issued.expires_at);

    EXPECT_EQ(users_->verify_token_and_get_user_id(app.api_key, issued.token), issued.user.id);
    EXPECT_EQ(users_->verify_token_and_get_user_id(app.api_key, "Bearer " + issued.token), issued.user.id);
    EXPECT_EQ(users_->verify_token_and_get_user_id(app.api_key, "bearer " + issued.token), issued.user.id);

    // Each row holds the key, the token and the expected message. A bad key is reported as such
    // even though the token beside it is valid. "Bearer " followed by a second blank is refused
    // too, so extra blanks before the token are not skipped.
    const std::pair<std::pair<std::string, std::string>, std::string> refused[] = {
        {{other.api_key, issued.token}, "Invalid token."},
        {{"not-a-key", issued.token}, "Invalid API key."},
        {{"", issued.token}, "Invalid API key."},
        {{app.api_key, ""}, "Invalid token."},
        {{app.api_key, "Bearer "}, "Invalid token."},
        {{app.api_key, "Bearer  " + issued.token}, "Invalid token."},
        {{app.api_key, issued.token.substr(1)}, "Invalid token."},
        {{app.api_key, app.api_key}, "Invalid token."},
    };
    for (const auto& [call, message] : refused) {
        EXPECT_EQ(unauthorized_message([&] { users_->verify_token_and_get_user_id(call.first, call.second); }),
                  message)
            << call.first << " / " << call.second;
    }
}

TEST_P(IdentityTest, ExpiredTokensAreRefused) {
    const auto app = clients_->create_client("app", false);
    // Alice gets two tokens in this test, so that expiring one can be shown to leave the other
    // valid.
    const auto lasting = users_->issue_token(app.api_key, "alice", 3600);
    ASSERT_TRUE(lasting.expires_at);
    EXPECT_EQ(users_->verify_token_and_get_user_id(app.api_key, lasting.token), lasting.user.id);

    const auto expiring = users_->issue_token(app.api_key, "alice", 3600);
    const std::string hash = crypto::sha256_hex(expiring.token);
    // The token was issued to last 3600 s, so taking 7200 s off puts its expiry an hour in the
    // past without any waiting. It has not been verified before this point, so no earlier
    // verification can answer for it.
    EXPECT_EQ(database_->execute("UPDATE user_tokens SET expires_at = expires_at - 7200 WHERE token_hash = :h", {hash}),
              1);
    EXPECT_EQ(unauthorized_message([&] { users_->verify_token_and_get_user_id(app.api_key, expiring.token); }),
              "Token has expired.");
    EXPECT_EQ(users_->verify_token_and_get_user_id(app.api_key, lasting.token), lasting.user.id);
    EXPECT_THROW(users_->issue_token(app.api_key, "alice", 0), ValueError);
    EXPECT_THROW(users_->issue_token(app.api_key, " ", std::nullopt), ValueError);
    EXPECT_THROW(users_->issue_token("wrong", "alice", std::nullopt), UnauthorizedException);
}

TEST_P(IdentityTest, OneUserPerIdentifierEvenWhenTokensAreIssuedAtOnce) {
    const auto app = clients_->create_client("app", false);
    constexpr int kThreads = 6;
    // Sized before the threads start: each thread writes only its own element and the vector never
    // reallocates, so no lock is needed. The ids are read only after the joins.
    std::vector<std::string> user_ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] { user_ids[t] = users_->issue_token(app.api_key, "bob", std::nullopt).user.id; });
    }
    for (auto& thread : threads) thread.join();
    // A set drops repeats, so a size of 1 means all six threads were given the same user id.
    EXPECT_EQ(std::set<std::string>(user_ids.begin(), user_ids.end()).size(), 1u);
    EXPECT_EQ(users_->get_user_by_identifier("bob")->id, user_ids[0]);
    EXPECT_EQ(users_->get_user_by_id(user_ids[0])->identifier, "bob");
    EXPECT_FALSE(users_->get_user_by_identifier("nobody"));
}

TEST_P(IdentityTest, AClientSeesOnlyUsersItIssuedTokensFor) {
    const auto app = clients_->create_client("app", false);
    const auto other = clients_->create_client("other", false);
    const auto issued = users_->issue_token(app.api_key, "alice", std::nullopt);
    EXPECT_EQ(users_->get_user(app.api_key, issued.user.id), issued.user);
    // An existing user of another client raises the same exception type as the unknown id below,
    // so the type does not reveal that the user exists.
    EXPECT_THROW(users_->get_user(other.api_key, issued.user.id), NotFoundException);
    EXPECT_THROW(users_->get_user(app.api_key, "00000000-0000-4000-8000-000000000000"), NotFoundException);
    EXPECT_THROW(users_->get_user("wrong", issued.user.id), UnauthorizedException);
}

INSTANTIATE_TEST_SUITE_P(Databases, IdentityTest, testing::Values(Backend::Sqlite, Backend::Postgresql),
                         vesk_test::backend_name);

}  // namespace
}  // namespace vesk_core::authentication
