// The callback route's own rules, on the route handler itself: which code each hook
// failure gets, that the cause travels along, and the refusals before the hook runs.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/common/plugin.hpp"

namespace {

namespace common = vesk_server_plugins::common;
using common::VeskOAuth2ErrorEnum;
using vesk_core::Json;

constexpr const char* kCallback = "https://app.example/back";

class DuplicateOfAnotherKind : public vesk_core::UserAlreadyExistsException {
public:
    DuplicateOfAnotherKind() : UserAlreadyExistsException("derived duplicate") {}
};

// Only the callback hook does anything; it runs `hook` and records what it was given.
class CallbackOnlyPlugin : public common::ThirdPartyIntegrationPlugin {
public:
    explicit CallbackOnlyPlugin(const vesk_core::plugin::PluginContext& context, bool with_helper)
        : ThirdPartyIntegrationPlugin(context) {
        if (with_helper) {
            integration_helper =
                std::make_shared<common::helper::IntegrationHelper>(name(), cache(), nullptr, nullptr, nullptr);
        }
    }

    std::string issue_state() { return integration_helper->create_state_hash(Json{{"user_id", "u1"}}, kCallback); }

    void success_authorize_callback(const common::AuthorizeCallback& callback) override {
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

std::unique_ptr<CallbackOnlyPlugin> make_plugin(bool with_helper = true) {
    vesk_core::plugin::PluginContext context;
    context.info = {"stub", "1.0.0", "Callback stub."};
    context.services.cache = vesk_core::cache::CacheService::in_memory();
    return std::make_unique<CallbackOnlyPlugin>(context, with_helper);
}

vesk_core::http::Request callback_request(const std::vector<std::pair<std::string, std::string>>& query) {
    vesk_core::http::Request request("GET", "/connectors/stub/success-authorize-callback");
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
        auto request = callback_request({{"state", plugin->issue_state()}, {"code", "c"}});
        try {
            plugin->handle_success_authorize_callback(request);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const common::OAuth2CallbackException& error) {
            EXPECT_EQ(error.error(), c.code) << c.name;
            EXPECT_EQ(error.callback_url(), kCallback) << c.name;
            try {
                std::rethrow_if_nested(error);
                ADD_FAILURE() << c.name << ": no cause attached";
            } catch (const std::exception& cause) {
                EXPECT_STREQ(cause.what(), c.cause) << c.name;
            } catch (int) {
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
    auto again = callback_request({{"state", denied}, {"code", "c"}});
    EXPECT_THROW(plugin->handle_success_authorize_callback(again), common::InvalidOAuth2StateException);
    EXPECT_EQ(plugin->calls, 0);

    // Success: the decoded state, every other parameter by name (first value), an empty
    // error among them; 307 to the stored address unchanged.
    auto fine = callback_request(
        {{"state", plugin->issue_state()}, {"code", "c1"}, {"code", "c2"}, {"scope", "read"}, {"error", ""}});
    const auto response = plugin->handle_success_authorize_callback(fine);
    EXPECT_EQ(response.status(), 307);
    EXPECT_EQ(response.header("Location"), kCallback);
    ASSERT_EQ(plugin->calls, 1);
    EXPECT_EQ(plugin->received.state.at("user_id"), "u1");
    EXPECT_EQ(plugin->received.parameter("code"), "c1");
    EXPECT_EQ(plugin->received.parameter("scope"), "read");
    EXPECT_EQ(plugin->received.parameter("error"), "");
    EXPECT_FALSE(plugin->received.parameter("state"));

    // A plug-in without a state helper is a server fault, not a caller's error.
    auto bare = make_plugin(false);
    auto request = callback_request({{"state", "eyJ9"}});
    try {
        bare->handle_success_authorize_callback(request);
        ADD_FAILURE() << "no error";
    } catch (const vesk_core::VeskException&) {
        ADD_FAILURE() << "a caller's error";
    } catch (const std::logic_error&) {
    }
}

}  // namespace
