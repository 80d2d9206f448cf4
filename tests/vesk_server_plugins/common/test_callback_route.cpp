// The callback route's own rules, on the route handler itself: which code each hook
// failure gets, that the cause travels along, and the refusals before the hook runs.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http/error_responses.hpp"
#include "vesk_core/threading/descriptor_limit.hpp"
#include "vesk_server_plugins/common/plugin.hpp"

namespace {

namespace common = vesk_server_plugins::common;
using common::VeskOAuth2ErrorEnum;
using vesk_core::Json;

constexpr const char* kCallback = "https://app.example/back";

// Stands for a hook error that a catch clause for the base type would also catch, so the table can
// tell a match on the exact type from a match on the family.
class DuplicateOfAnotherKind : public vesk_core::UserAlreadyExistsException {
public:
    DuplicateOfAnotherKind() : UserAlreadyExistsException("derived duplicate") {}
};

// Only the callback hook does anything; it runs `hook` and records what it was given.
class CallbackOnlyPlugin : public common::ThirdPartyIntegrationPlugin {
public:
    explicit CallbackOnlyPlugin(const vesk_core::plugin::PluginContext& context, bool with_helper)
        : ThirdPartyIntegrationPlugin(context) {
        // Without the helper the plug-in can neither issue nor check a state; the last part of the
        // refusal test needs that condition. The helper gets the plug-in's own cache, so a state
        // issued here is found when the route takes it.
        if (with_helper) {
            integration_helper =
                std::make_shared<common::helper::IntegrationHelper>(name(), cache(), nullptr, nullptr, nullptr);
        }
    }

    // Needs a plug-in built with the helper, since the pointer is used unchecked. The route later
    // redirects to the address stored with the state here, not to one from the request.
    std::string issue_state() { return integration_helper->create_state_hash(Json{{"user_id", "u1"}}, kCallback); }

    void success_authorize_callback(const common::AuthorizeCallback& callback) override {
        // Counted and recorded before the hook runs, so a hook that throws still shows up as a
        // call.
        calls++;
        received = callback;
        if (hook) hook();
    }
    std::string initialize_authorization(const std::string&, const common::ExposedDefaultHeaders&) override { return ""; }
    Json initialize_custom_configuration(const Json&, const common::ExposedDefaultHeaders&) override { return nullptr; }
    void remove_integration(const std::string&, const common::ExposedDefaultHeaders&) override {}
    bool user_has_integration(const common::ExposedDefaultHeaders&) override { return false; }
    void select_integration(const std::string&, const common::ExposedDefaultHeaders&) override {}
    Json get_integration(const std::string&, const common::ExposedDefaultHeaders&) override { return nullptr; }

    std::function<void()> hook;
    int calls = 0;
    common::AuthorizeCallback received;
};

// The in-process cache, whose take meets the open-file limit once `at_limit` is set: what
// the Redis cache meets when it has no descriptor for its connection.
class CacheAtTheLimit : public vesk_core::cache::CacheBackend {
public:
    bool at_limit = false;

    std::optional<std::string> get(const std::string& key) override { return inner_->get(key); }
    void set(const std::string& key, const std::string& value, vesk_core::cache::Ttl ttl) override {
        // The wrapped service is given whole seconds, and a missing lifetime becomes one hour
        // here.
        inner_->set(key, value, std::chrono::duration_cast<std::chrono::seconds>(ttl.value_or(std::chrono::hours(1))));
    }
    bool remove(const std::string& key) override { return inner_->delete_key(key); }
    std::optional<std::string> take(const std::string& key) override {
        // Refusing before the inner take leaves the entry in place, which is what lets the same
        // state succeed once the flag is cleared. Writes are not affected by the flag.
        if (at_limit) vesk_core::threading::refuse_at_descriptor_limit("a connection to Redis");
        return inner_->take(key);
    }
    bool set_if_absent(const std::string& key, const std::string& value, std::chrono::milliseconds ttl) override {
        return inner_->set_if_absent(key, value, std::chrono::duration_cast<std::chrono::seconds>(ttl));
    }
    // Stores nothing, so a test that saves callback lists through this cache would not find them
    // again.
    Json append_unique(const std::string&, const std::vector<std::string>&, vesk_core::cache::Ttl) override { return {}; }
    void ping() override {}

private:
    std::shared_ptr<vesk_core::cache::CacheService> inner_ = vesk_core::cache::CacheService::in_memory();
};

std::unique_ptr<CallbackOnlyPlugin> make_plugin(bool with_helper = true,
                                                std::shared_ptr<vesk_core::cache::CacheBackend> cache = nullptr) {
    vesk_core::plugin::PluginContext context;
    context.info = {"stub", "1.0.0", "Callback stub."};
    // When no backend is given, the plug-in gets a new in-memory cache, so a state issued by one
    // plug-in is unknown to the next. A caller that passes a backend can keep its own pointer to
    // steer it.
    context.services.cache = cache ? std::make_shared<vesk_core::cache::CacheService>(std::move(cache))
                                   : vesk_core::cache::CacheService::in_memory();
    return std::make_unique<CallbackOnlyPlugin>(context, with_helper);
}

vesk_core::http::Request callback_request(const std::vector<std::pair<std::string, std::string>>& query) {
    vesk_core::http::Request request("GET", "/connectors/stub/success-authorize-callback");
    // Pairs are added in order and names may repeat, which the test with two code values relies
    // on.
    for (const auto& [name, value] : query) request.add_query_param(name, value);
    return request;
}

TEST(CallbackRoute, EachHookFailureEndsAtTheCallerWithItsCodeAndCause) {
    struct Case {
        const char* name;
        std::function<void()> hook;
        VeskOAuth2ErrorEnum code;
        const char* cause;
    };
    // Only the exact duplicate type yields USER_DUPLICATE_ERROR. A type derived from it, and
    // OAuth2 errors thrown by the hook itself, become INTEGRATION_ERROR; the hook's own
    // CANCELLED_ERROR survives only in the attached cause, and its other address must not replace
    // the stored one.
    const Case cases[] = {
        {"account already linked", [] { throw vesk_core::UserAlreadyExistsException("taken"); },
         VeskOAuth2ErrorEnum::USER_DUPLICATE_ERROR, "taken"},
        {"a type derived from the duplicate", [] { throw DuplicateOfAnotherKind(); }, VeskOAuth2ErrorEnum::INTEGRATION_ERROR,
         "derived duplicate"},
        {"the hook's own state error", [] { throw common::InvalidOAuth2StateException(); },
         VeskOAuth2ErrorEnum::INTEGRATION_ERROR, "invalid_request"},
        {"the hook's own callback error",
         [] { throw common::OAuth2CallbackException(VeskOAuth2ErrorEnum::CANCELLED_ERROR, "https://elsewhere/"); },
         VeskOAuth2ErrorEnum::INTEGRATION_ERROR, "OAuth2 callback error: VeskOAuth2ErrorEnum.CANCELLED_ERROR"},
        {"a plain failure", [] { throw std::runtime_error("provider down"); }, VeskOAuth2ErrorEnum::INTEGRATION_ERROR,
         "provider down"},
        {"not an exception at all", [] { throw 42; }, VeskOAuth2ErrorEnum::INTEGRATION_ERROR, nullptr},
    };
    for (const auto& c : cases) {
        auto plugin = make_plugin();
        plugin->hook = c.hook;
        // A state works once, so every case issues its own.
        auto request = callback_request({{"state", plugin->issue_state()}, {"code", "c"}});
        try {
            plugin->handle_success_authorize_callback(request);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const common::OAuth2CallbackException& error) {
            EXPECT_EQ(error.error(), c.code) << c.name;
            EXPECT_EQ(error.callback_url(), kCallback) << c.name;
            try {
                // Throws the attached cause again, or returns when there is none, which is why the
                // next line is a failure. For the first case the cause arrives as a std::exception
                // whose text is "taken"; the thrown 42 is no std::exception and ends in the int
                // clause.
                std::rethrow_if_nested(error);
                ADD_FAILURE() << c.name << ": no cause attached";
            } catch (const std::exception& cause) {
                EXPECT_STREQ(cause.what(), c.cause) << c.name;
            } catch (int) {
                // Only the case without a cause text may arrive here.
                EXPECT_EQ(c.cause, nullptr) << c.name;
            }
        }
    }
}

TEST(CallbackRoute, RefusalsBeforeTheHookAndWhatTheHookReceives) {
    auto plugin = make_plugin();
    // No state, or an empty one: 400 before anything is looked up.
    for (const auto& query : std::vector<std::vector<std::pair<std::string, std::string>>>{{{"code", "c"}},
                                                                                          {{"state", ""}}}) {
        auto request = callback_request(query);
        EXPECT_THROW(plugin->handle_success_authorize_callback(request), common::InvalidOAuth2StateException);
    }
    // A provider error uses the state up and never reaches the hook.
    const std::string denied = plugin->issue_state();
    auto refused = callback_request({{"state", denied}, {"error", "access_denied"}});
    try {
        plugin->handle_success_authorize_callback(refused);
        ADD_FAILURE() << "no error";
    } catch (const common::OAuth2CallbackException& error) {
        EXPECT_EQ(error.error(), VeskOAuth2ErrorEnum::CANCELLED_ERROR);
    }
    // The same state with an ordinary code is now unknown, which shows that the provider error
    // consumed it.
    auto again = callback_request({{"state", denied}, {"code", "c"}});
    EXPECT_THROW(plugin->handle_success_authorize_callback(again), common::InvalidOAuth2StateException);
    // Covers all four refusals above: two without a usable state, the provider error and the
    // reuse.
    EXPECT_EQ(plugin->calls, 0);

    // Success: the decoded state, every other parameter by name (first value), an empty
    // error among them; 307 to the stored address unchanged.
    auto fine = callback_request(
        {{"state", plugin->issue_state()}, {"code", "c1"}, {"code", "c2"}, {"scope", "read"}, {"error", ""}});
    const auto response = plugin->handle_success_authorize_callback(fine);
    EXPECT_EQ(response.status(), 307);
    EXPECT_EQ(response.header("Location"), kCallback);
    // Fatal, because if the hook had not run, the checks below would read a default-constructed
    // record.
    ASSERT_EQ(plugin->calls, 1);
    EXPECT_EQ(plugin->received.state.at("user_id"), "u1");
    EXPECT_EQ(plugin->received.parameter("code"), "c1");
    EXPECT_EQ(plugin->received.parameter("scope"), "read");
    EXPECT_EQ(plugin->received.parameter("error"), "");
    // The raw state is left out of the parameters; the hook gets it only in decoded form.
    EXPECT_FALSE(plugin->received.parameter("state"));

    // A plug-in without a state helper is a server fault, not a caller's error.
    auto bare = make_plugin(false);
    auto request = callback_request({{"state", "eyJ9"}});
    // The clauses are tried in order, so a VeskException fails the test in the first one even if
    // it were also a logic_error. Any other type leaves both and fails the test as well.
    try {
        bare->handle_success_authorize_callback(request);
        ADD_FAILURE() << "no error";
    } catch (const vesk_core::VeskException&) {
        ADD_FAILURE() << "a caller's error";
    } catch (const std::logic_error&) {
    }
}

// A state the server cannot look at for want of a descriptor says nothing of the state:
// 503 naming the limit, with the wait, never the 400 of an invalid state; the state stays
// usable once descriptors are free.
TEST(CallbackRoute, AStateNotLookedAtForWantOfADescriptorIs503NamingTheLimit) {
    // Held here as well as by the plug-in, so that the flag can be switched after the state was
    // issued.
    const auto cache = std::make_shared<CacheAtTheLimit>();
    auto plugin = make_plugin(true, cache);
    const std::string state = plugin->issue_state();
    cache->at_limit = true;
    auto request = callback_request({{"state", state}, {"code", "c"}});
    vesk_core::http::Response answer;
    try {
        answer = plugin->handle_success_authorize_callback(request);
        ADD_FAILURE() << "answered " << answer.status();
    } catch (...) {
        // std::current_exception gives the active exception only inside the handler; after the
        // catch block it would be null.
        answer = vesk_core::http::error_response(std::current_exception());
    }
    EXPECT_EQ(answer.status(), 503);
    EXPECT_EQ(answer.header("Retry-After"), "1");
    const std::string detail = Json::parse(answer.body()).at("detail").get<std::string>();
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    EXPECT_EQ(detail.rfind("The server is at its open-file limit", 0), 0u) << detail;
    EXPECT_NE(detail.find("raise the process's open-file limit"), std::string::npos) << detail;
    EXPECT_EQ(plugin->calls, 0);

    cache->at_limit = false;
    auto again = callback_request({{"state", state}, {"code", "c"}});
    EXPECT_EQ(plugin->handle_success_authorize_callback(again).status(), 307);
    EXPECT_EQ(plugin->calls, 1);
}

}  // namespace
