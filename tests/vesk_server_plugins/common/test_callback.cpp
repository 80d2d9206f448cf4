#include <atomic>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "fakes/callback_receiver.hpp"
#include "support/scoped_env.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/destination_policy.hpp"
#include "vesk_core/redaction/secrets_of_call.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_server_plugins/common/callback.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace {

using namespace std::chrono_literals;
using vesk_core::Json;
using namespace vesk_server_plugins::common;
using Urls = std::vector<std::string>;

TEST(CallbackUrls, EveryFormTheFinishingWorkMayHold) {
    struct Case {
        Json input;
        Urls urls;
    };
    const Case cases[] = {
        {Json(nullptr), {}},
        {Json(""), {}},
        {Json("[]"), {}},
        {Json::array(), {}},
        {Json(0), {}},
        {Json(false), {}},
        {Json(true), {}},
        {Json(5), {}},
        {Json::object({{"u", "http://a"}}), {}},
        {Json("http://a/cb"), {"http://a/cb"}},
        {Json("http://a/1,http://b/2"), {"http://a/1,http://b/2"}},  // not split
        {Json(R"(["http://a/1", "http://b/2"])"), {"http://a/1", "http://b/2"}},
        {Json(R"("http://a/1")"), {R"("http://a/1")"}},  // a JSON string keeps its quotes
        {Json("{\"u\": 1}"), {"{\"u\": 1}"}},
        {Json::array({"http://a", 1, "http://a"}), {"http://a", "1", "http://a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_callback_urls(c.input), c.urls) << c.input.dump();
    EXPECT_EQ(parse_callback_urls(std::optional<Urls>{}), Urls{});
    EXPECT_THROW(parse_callback_urls(std::string_view("[\"\xff\"]")), std::invalid_argument);
}

TEST(CallbackPayload, ObjectsAsTheyAreListsAsDataOthersAsResult) {
    struct Case {
        Json result;
        Json body;
    };
    const Case cases[] = {
        {Json{{"b", 1}, {"a", 2}}, Json{{"b", 1}, {"a", 2}}},
        {Json::array({1, 2}), Json{{"data", Json::array({1, 2})}}},
        {Json("done"), Json{{"result", "done"}}},
        {Json(3), Json{{"result", 3}}},
        {Json(nullptr), Json{{"result", nullptr}}},
    };
    for (const auto& c : cases) EXPECT_EQ(prepare_callback_payload(c.result).dump(), c.body.dump());
}

TEST(CallbackUrls, OnlyAbsoluteHttpUrlsAreAccepted) {
    EXPECT_NO_THROW(validate_callback_urls({"http://127.0.0.1:9/cb", "https://app.example/hook?x=1"}));
    for (const char* bad : {"ftp://host/x", "file:///etc/passwd", "gopher://h/", "javascript:alert(1)", "", "/relative",
                            "http://"}) {
        EXPECT_THROW(validate_callback_urls({"https://fine.example/", bad}), vesk_core::ValueError) << bad;
    }
}

struct WorkWithCallbacks {
    std::vector<std::string> callback_urls;
    static constexpr auto fields = vesk_server_plugins::handler::model::fields(
        vesk_server_plugins::handler::model::field(&WorkWithCallbacks::callback_urls, "callback_urls")
            .validator(&validate_callback_urls));
};

TEST(CallbackUrls, ARequestModelRefusesOtherSchemesWhereTheyAreGiven) {
    namespace model = vesk_server_plugins::handler::model;
    EXPECT_EQ(model::parse<WorkWithCallbacks>(Json{{"callback_urls", {"https://a.example/"}}}).callback_urls.size(), 1u);
    try {
        model::parse<WorkWithCallbacks>(Json{{"callback_urls", {"https://a.example/", "file:///etc/passwd"}}});
        ADD_FAILURE() << "accepted";
    } catch (const vesk_core::RequestValidationError& error) {
        const std::string text = error.errors().dump();
        EXPECT_NE(text.find("callback_urls"), std::string::npos) << text;
        EXPECT_NE(text.find("file:///etc/passwd"), std::string::npos) << text;
    }
}

class CallbackDeliveryTest : public ::testing::Test {
protected:
    CallbackOptions fast_options() {
        CallbackOptions options;
        options.timeout = 2s;
        options.base_delay = 1ms;
        options.delivery = &delivery;
        return options;
    }

    vesk_test::CallbackReceiver receiver;
    CallbackDelivery delivery{CallbackDelivery::Settings{4, 64}};
};

TEST_F(CallbackDeliveryTest, WrapperReturnsTheResultAndPostsItToEveryUrl) {
    std::atomic<int> calls{0};
    auto finish = with_callbacks(
        [&](int a, const std::string& b) {
            ++calls;
            return std::pair{Json{{"sum", a}, {"name", b}}, Urls{receiver.url("/one"), receiver.url("/two")}};
        },
        fast_options());
    EXPECT_EQ(finish(7, "\u00e9t\u00e9"), (Json{{"sum", 7}, {"name", "\u00e9t\u00e9"}}));
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(receiver.wait_for(2, 5s));
    for (const auto& callback : receiver.received()) {
        EXPECT_EQ(callback.content_type, "application/json");
        EXPECT_EQ(callback.body, R"({"sum": 7, "name": "\u00e9t\u00e9"})");
    }

    auto list_result = with_callbacks([&] { return std::pair{Json::array({1, 2}), receiver.url("/list")}; },
                                      fast_options());
    EXPECT_EQ(list_result(), Json::array({1, 2}));
    ASSERT_TRUE(receiver.wait_for(1, 5s, "/list"));
    EXPECT_EQ(receiver.received("/list")[0].body, R"({"data": [1, 2]})");
}

// A task's failure that quotes an outside service's echo of the task's own credential (raw,
// URL-encoded and base64) reaches the callback with each form hidden, the rest as it was.
TEST_F(CallbackDeliveryTest, APayloadQuotingACredentialOfTheCallArrivesWithItHidden) {
    namespace th = vesk_core::threading;
    const std::string token = "gho_task+token/0123456789";
    const auto call = std::make_shared<th::CallBudget>();
    vesk_core::redaction::secrets_of(*call).note(token);
    const th::CallBudgetScope scope(call);
    const std::string quoted = "GitHub API error 500: received Authorization: Bearer " + token +
                               " from=gho_task%2Btoken%2F0123456789 basic=Z2hvX3Rhc2srdG9rZW4vMDEyMzQ1Njc4OQ==";
    const Json failure{{"data", Json::array()}, {"meta", {{"errors", Json::array({quoted})}}}};
    process_callbacks({receiver.url("/failed")}, failure, fast_options());
    ASSERT_TRUE(receiver.wait_for(1, 5s, "/failed"));
    const std::string body = receiver.received("/failed").at(0).body;
    for (const char* form : {"gho_task+token", "gho_task%2Btoken", "Z2hvX3Rhc2srdG9rZW4vMDEyMzQ1Njc4OQ"}) {
        EXPECT_EQ(body.find(form), std::string::npos) << form << " in " << body;
    }
    const Json received = Json::parse(body);
    EXPECT_EQ(received["meta"]["errors"][0].get<std::string>().rfind("GitHub API error 500: received Authorization: Bearer [hidden]", 0),
              0u)
        << body;
}

TEST_F(CallbackDeliveryTest, NoUrlsMeansNothingSent) {
    for (const Json& urls : {Json(nullptr), Json(""), Json("[]"), Json::array()}) {
        auto finish = with_callbacks([&] { return std::pair{Json("r"), urls}; }, fast_options());
        EXPECT_EQ(finish(), "r");
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(receiver.received().empty());
}

TEST_F(CallbackDeliveryTest, EachUrlGetsFiveAttemptsAndFailuresDoNotStopTheOthers) {
    receiver.script("/flaky", {500, 503, 500, 502, 200});
    receiver.script("/gone", {404, 404, 404, 404, 404, 404});
    auto delivered = process_callbacks({receiver.url("/gone"), receiver.url("/flaky"), receiver.url("/fine")},
                                       Json{{"ok", true}}, fast_options());
    ASSERT_EQ(delivered.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(delivered.get(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(receiver.received("/gone").size(), 5u);
    EXPECT_EQ(receiver.received("/flaky").size(), 5u);
    EXPECT_EQ(receiver.received("/fine").size(), 1u);
}

// A redirect is not followed (the payload would go to a host the caller never named) and
// delivers nothing: it is a failed attempt like any status outside 2xx.
TEST_F(CallbackDeliveryTest, ARedirectIsAFailedAttempt) {
    receiver.script("/moved", {301, 302, 303, 307, 308});
    receiver.script("/back", {307, 200});
    auto delivered = process_callbacks({receiver.url("/moved"), receiver.url("/back")}, Json{{"ok", true}}, fast_options());
    ASSERT_EQ(delivered.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(delivered.get(), (std::vector<bool>{false, true}));
    EXPECT_EQ(receiver.received("/moved").size(), 5u);
    EXPECT_EQ(receiver.received("/back").size(), 2u);
}

TEST_F(CallbackDeliveryTest, ADeadUrlNeverHoldsTheCallerNorTheOtherUrls) {
    receiver.hang("/dead", 1500ms);
    auto options = fast_options();
    options.timeout = 200ms;
    options.max_attempts = 2;
    auto finish = with_callbacks([&] { return std::pair{Json("r"), Urls{receiver.url("/dead"), receiver.url("/ok")}}; },
                                 options);
    EXPECT_EQ(finish(), "r");
    // The caller is back while the dead URL is still being tried, and the live one is
    // delivered meanwhile.
    ASSERT_TRUE(receiver.wait_for(1, 5s, "/ok"));
    auto delivered = process_callbacks({receiver.url("/dead")}, Json("again"), options);
    EXPECT_EQ(delivered.wait_for(0ms), std::future_status::timeout);
    ASSERT_EQ(delivered.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(delivered.get(), std::vector<bool>{false});
}

TEST_F(CallbackDeliveryTest, OtherSchemesAreNeverContacted) {
    auto delivered = process_callbacks({"file:///etc/passwd", "ftp://127.0.0.1/x", receiver.url("/fine")}, Json(1),
                                       fast_options());
    ASSERT_EQ(delivered.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(delivered.get(), (std::vector<bool>{false, false, true}));
}

TEST_F(CallbackDeliveryTest, TheQueueIsBoundedAndStoppingDropsWhatWaits) {
    receiver.hang("/slow", 800ms);
    CallbackDelivery small{CallbackDelivery::Settings{1, 1}};
    auto options = fast_options();
    options.delivery = &small;
    options.max_attempts = 1;
    auto running = process_callbacks({receiver.url("/slow")}, Json(1), options);
    ASSERT_TRUE(receiver.wait_for(1, 5s, "/slow"));  // the one thread is busy
    auto waiting = process_callbacks({receiver.url("/queued")}, Json(2), options);
    auto refused = process_callbacks({receiver.url("/refused")}, Json(3), options);
    ASSERT_EQ(refused.wait_for(0ms), std::future_status::ready);
    EXPECT_EQ(refused.get(), std::vector<bool>{false});
    small.shutdown();
    EXPECT_EQ(running.get(), std::vector<bool>{true});
    EXPECT_EQ(waiting.get(), std::vector<bool>{false});
    EXPECT_TRUE(receiver.received("/refused").empty());
    EXPECT_TRUE(receiver.received("/queued").empty());
}

// The default closes every internal network, whatever spelling names it; a public
// address passes (checked without a connection).
TEST(CallbackDestinations, ARouteRefusesHostsOnInternalNetworksNamingTheHost) {
    const vesk_test::ScopedEnv closed("VESK_CALLBACK_ALLOWED_NETWORKS", std::nullopt);
    for (const char* url : {"http://127.0.0.1:9/x", "http://169.254.169.254/latest/meta-data/", "http://localhost:80/",
                            "http://[::1]/", "http://[::ffff:127.0.0.1]/", "http://10.1.2.3/", "http://2130706433/",
                            "http://0x7f.0.0.1/", "http://0/", "http://224.0.0.1/", "http://255.255.255.255/",
                            "http://100.64.0.1/", "http://[fe80::1]/", "http://[fd00::1]/", "https://user@192.168.0.1:8443/"}) {
        try {
            validate_optional_callback_urls(Urls{"https://8.8.8.8/fine", url});
            ADD_FAILURE() << url << " passed";
        } catch (const vesk_core::ValueError& refused) {
            const std::string text = refused.what();
            EXPECT_EQ(text.rfind("Callback URL host ", 0), 0u) << text;
            EXPECT_NE(text.find("is on a network callbacks may not reach"), std::string::npos) << text;
        }
    }
    EXPECT_NO_THROW(validate_optional_callback_urls(Urls{"https://8.8.8.8/hook", "http://[2606:4700::1111]/x"}));
    EXPECT_NO_THROW(validate_optional_callback_urls(std::nullopt));
    EXPECT_THROW(validate_optional_callback_urls(Urls{"file:///etc/passwd"}), vesk_core::ValueError);

    const vesk_test::ScopedEnv opened("VESK_CALLBACK_ALLOWED_NETWORKS", "127.0.0.0/8, 169.254.169.254");
    EXPECT_NO_THROW(validate_optional_callback_urls(Urls{"http://127.0.0.1:9/x", "http://169.254.169.254/"}));
    EXPECT_THROW(validate_optional_callback_urls(Urls{"http://10.0.0.1/"}), vesk_core::ValueError);
    const vesk_test::ScopedEnv broken("VESK_CALLBACK_ALLOWED_NETWORKS", "10.0.0.0/99");
    EXPECT_THROW(validate_optional_callback_urls(Urls{"https://8.8.8.8/"}), std::runtime_error);
}

// A delivery connects only where the policy permits: a loopback receiver the operator
// did not open gets nothing, by any name, on the first attempt and without retries.
TEST_F(CallbackDeliveryTest, ADeliveryToARefusedAddressIsFailedAndNeverSent) {
    auto closed = fast_options();
    closed.destinations = std::make_shared<const vesk_core::http_client::DestinationPolicy>();
    closed.base_delay = 2s;  // a retry would outlast the wait below
    const std::string port = receiver.url("").substr(std::string("http://127.0.0.1").size());
    auto delivered = process_callbacks({receiver.url("/a"), "http://localhost" + port + "/b", "http://[::1]" + port + "/c"},
                                       Json(1), closed);
    ASSERT_EQ(delivered.wait_for(1500ms), std::future_status::ready);
    EXPECT_EQ(delivered.get(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(receiver.received().empty());

    // The receiver's own setting (loopback opened) is what a delivery reads by default.
    auto by_setting = process_callbacks({receiver.url("/d")}, Json(2), fast_options());
    ASSERT_EQ(by_setting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(by_setting.get(), std::vector<bool>{true});
}

TEST(CallbackTimeout, TakenOutOfTheNamedArguments) {
    Json named{{"repo", "x"}, {"__timeout__", 10}};
    const auto options = take_timeout_argument(named);
    EXPECT_EQ(options.timeout, 10s);
    EXPECT_EQ(named, (Json{{"repo", "x"}}));
    Json without{{"repo", "x"}};
    EXPECT_EQ(take_timeout_argument(without).timeout, DEFAULT_TIMEOUT);
}

}  // namespace
