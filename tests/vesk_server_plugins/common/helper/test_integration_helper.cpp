#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vesk_core/cache/cache_backend.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"

namespace {

using vesk_core::Json;
using namespace vesk_server_plugins::common;
using helper::base64url_decode_padded;
using helper::IntegrationHelper;

// A cache whose reads or writes can be made to fail like an unreachable server.
class SwitchableBackend : public vesk_core::cache::CacheBackend {
public:
    bool fail_reads = false;
    bool fail_writes = false;
    std::shared_ptr<vesk_core::cache::CacheService> inner = vesk_core::cache::CacheService::in_memory();

    std::optional<std::string> get(const std::string& key) override { return read([&] { return inner->get(key); }); }
    void set(const std::string& key, const std::string& value, vesk_core::cache::Ttl ttl) override {
        if (fail_writes) throw vesk_core::VeskException("Cache unavailable: down", 503);
        if (ttl) {
            inner->set(key, value, std::chrono::duration_cast<std::chrono::seconds>(*ttl));
        } else {
            inner->set(key, value);
        }
    }
    bool remove(const std::string& key) override { return inner->delete_key(key); }
    std::optional<std::string> take(const std::string& key) override { return read([&] { return inner->take(key); }); }
    bool set_if_absent(const std::string& key, const std::string& value, std::chrono::milliseconds ttl) override {
        if (fail_writes) throw vesk_core::VeskException("Cache unavailable: down", 503);
        return inner->set_if_absent(key, value, std::chrono::duration_cast<std::chrono::seconds>(ttl));
    }
    Json append_unique(const std::string&, const std::vector<std::string>&, vesk_core::cache::Ttl) override { return {}; }
    void ping() override {}

private:
    template <class F>
    std::optional<std::string> read(F f) {
        if (fail_reads) throw vesk_core::VeskException("Cache unavailable: down", 503);
        return f();
    }
};

// The store as far as the lookup needs it: an answer, no record, or an error.
class ScriptedStore : public vesk_core::store::ThirdPartyIntegrationService {
public:
    enum class Mode { Found, Missing, NotFound, Down } mode = Mode::Found;
    std::vector<std::string> last_call;

    std::optional<vesk_core::store::ThirdPartyIntegrationAuth> get_integration(const std::string& client_id,
                                                                              const std::string& user_id,
                                                                              const std::string& connector,
                                                                              const std::string& identifier) const override {
        const_cast<ScriptedStore*>(this)->last_call = {client_id, user_id, connector, identifier};
        switch (mode) {
            case Mode::Found: {
                vesk_core::store::ThirdPartyIntegrationAuth record;
                record.user_identifier = identifier;
                record.auth_string = "secret";
                return record;
            }
            case Mode::Missing: return std::nullopt;
            case Mode::NotFound: throw vesk_core::NotFoundException("no row");
            case Mode::Down: throw vesk_core::VeskException("Store unavailable: down", 503);
        }
        return std::nullopt;
    }
    vesk_core::store::ThirdPartyIntegrationAuth create_integration(const vesk_core::store::ThirdPartyIntegrationAuth& r) override { return r; }
    std::optional<vesk_core::store::ThirdPartyIntegrationAuth> get_specific_or_default_integration(
        const std::string&, const std::string&, const std::string&, const std::optional<std::string>&) const override {
        return std::nullopt;
    }
    std::vector<vesk_core::store::ThirdPartyIntegrationAuth> get_integrations(const std::string&, const std::string&,
                                                                             const std::string&) const override {
        return {};
    }
    bool has_integration(const std::string&, const std::string&, const std::string&) const override { return false; }
    void set_selected_integration(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    vesk_core::store::ThirdPartyIntegrationAuth update_integration_auth(const vesk_core::store::ThirdPartyIntegrationAuth& r,
                                                                        const std::string&,
                                                                        const std::vector<std::string>&) override {
        return r;
    }
    void delete_integration(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    std::vector<vesk_core::store::ThirdPartyIntegrationAuth> get_integrations_by_connector(const std::string&) const override {
        return {};
    }
    std::size_t delete_integrations(const std::vector<std::string>&) override { return 0; }
};

class IntegrationHelperTest : public ::testing::Test {
protected:
    IntegrationHelper make(const std::string& connector, std::size_t length = IntegrationHelper::DEFAULT_TOKEN_LENGTH,
                           std::int64_t ttl = IntegrationHelper::DEFAULT_STATE_TTL) {
        return IntegrationHelper(connector, cache, store, nullptr, nullptr, length, ttl);
    }
    static Json payload_of(const std::string& state) { return Json::parse(*base64url_decode_padded(state)); }
    static void expect_invalid(const IntegrationHelper& helper, const std::optional<std::string>& state) {
        try {
            helper.get_state_data(state);
            ADD_FAILURE() << "accepted " << state.value_or("<none>");
        } catch (const InvalidOAuth2StateException& error) {
            EXPECT_EQ(error.status_code(), 400);
            EXPECT_STREQ(error.what(), "invalid_request");
        }
    }

    std::shared_ptr<SwitchableBackend> backend = std::make_shared<SwitchableBackend>();
    std::shared_ptr<vesk_core::cache::CacheService> cache = std::make_shared<vesk_core::cache::CacheService>(backend);
    std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
};

TEST_F(IntegrationHelperTest, StatePayloadFormAndCodeLength) {
    struct Case {
        std::size_t token_length;
        Json args;
        std::size_t code_length;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {64, Json{{"client_id", "c"}, {"user_id", "u"}}, 86, {"client_id", "user_id", "state_code"}},
        {16, Json{{"user_id", "u"}, {"client_id", "c"}}, 22, {"user_id", "client_id", "state_code"}},
        {16, Json{{"state_code", "mine"}, {"tenant", "t\u00e9"}}, 22, {"state_code", "tenant"}},
    };
    for (const auto& c : cases) {
        const auto helper = make("github", c.token_length);
        const std::string state = helper.create_state_hash(c.args, "https://app/cb");
        const std::string text = *base64url_decode_padded(state);
        EXPECT_EQ(text.find_first_of("\x80\xff"), std::string::npos) << "the JSON text is pure ASCII";
        const Json payload = Json::parse(text);
        std::vector<std::string> keys;
        for (auto it = payload.begin(); it != payload.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(payload["state_code"].get<std::string>().size(), c.code_length);
        EXPECT_NE(payload["state_code"], "mine");
        EXPECT_EQ(cache->get("github-cache-state-" + text), "https://app/cb");

        const auto [data, callback_url] = helper.get_state_data(state);
        EXPECT_EQ(data, payload);
        EXPECT_EQ(callback_url, "https://app/cb");
        expect_invalid(helper, state);  // used up
    }
}

TEST_F(IntegrationHelperTest, AStateValidatesOnlyAtItsConnectorUnchangedAndInTime) {
    const auto github = make("github");
    const Json args{{"client_id", "c"}, {"user_id", "u"}};
    const std::string state = github.create_state_hash(args, "https://app/cb");

    expect_invalid(make("google"), state);
    Json reordered = Json::object();
    const Json payload = payload_of(state);
    reordered["user_id"] = payload["user_id"];
    reordered["client_id"] = payload["client_id"];
    reordered["state_code"] = payload["state_code"];
    expect_invalid(github, helper::base64url_encode_padded(reordered.dump()));
    std::string unpadded = state;
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
    if (unpadded != state) expect_invalid(github, unpadded);
    expect_invalid(github, std::nullopt);
    // None of those consumed it.
    EXPECT_EQ(github.get_state_data(state).second, "https://app/cb");

    const auto short_lived = make("github", 16, 1);
    const std::string expiring = short_lived.create_state_hash(args, "https://app/cb");
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    expect_invalid(short_lived, expiring);
}

TEST_F(IntegrationHelperTest, CacheFailures) {
    const auto helper = make("github");
    const std::string state = helper.create_state_hash(Json{{"client_id", "c"}}, "https://app/cb");
    backend->fail_reads = true;
    try {
        helper.get_state_data(state);
        ADD_FAILURE();
    } catch (const InvalidOAuth2StateException& error) {
        try {
            std::rethrow_if_nested(error);
            ADD_FAILURE() << "no cause attached";
        } catch (const vesk_core::VeskException& cause) {
            EXPECT_EQ(cause.status_code(), 503);
        }
    }
    backend->fail_writes = true;
    EXPECT_THROW(helper.create_state_hash(Json{{"client_id", "c"}}, "https://app/cb"), vesk_core::VeskException);
    EXPECT_THROW(helper.create_state_hash(Json::array(), "https://app/cb"), std::invalid_argument);
}

TEST_F(IntegrationHelperTest, IntegrationLookup) {
    const auto helper = make("github");
    EXPECT_EQ(helper.get_integration_by_name("octo", "client-1", "user-1").auth_string, "secret");
    EXPECT_EQ(store->last_call, (std::vector<std::string>{"client-1", "user-1", "github", "octo"}));

    for (auto mode : {ScriptedStore::Mode::Missing, ScriptedStore::Mode::NotFound}) {
        store->mode = mode;
        try {
            helper.get_integration_by_name("octo", "c", "u");
            ADD_FAILURE();
        } catch (const IntegrationDoesNotExistException& error) {
            EXPECT_EQ(error.status_code(), 404);
            EXPECT_STREQ(error.what(), "Integration does not exist: No octo account found on github. Please integrate first.");
        }
    }
    store->mode = ScriptedStore::Mode::Down;
    try {
        helper.get_integration_by_name("octo", "c", "u");
        ADD_FAILURE();
    } catch (const vesk_core::VeskException& error) {
        EXPECT_EQ(error.status_code(), 503);
    }
}

TEST(PaddedBase64Url, StrictAboutPaddingAndAlphabet) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"YQ==", "a"}, {"YWI=", "ab"}, {"YWJj", "abc"}, {"_-8=", "\xff\xef"},
        {"YQ", std::nullopt}, {"YQ=", std::nullopt}, {"Y===", std::nullopt}, {"YQ=a", std::nullopt},
        {"YW+j", std::nullopt}, {"YW/j", std::nullopt}, {"YW j", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(base64url_decode_padded(c.text), c.bytes) << c.text;
    EXPECT_EQ(helper::base64url_encode_padded("a"), "YQ==");
}

}  // namespace
