// The request head from the wire: the header count limit, header names HTTP refuses,
// and path values that cannot be carried whole.
#include <chrono>
#include <string>

#include "app_fixture.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace {

using vesk_core::Json;
using vesk_core::http::Request;
using vesk_core::http::Response;

// Serves one handler on all its routes. It reports the header names and path values it was given,
// which lets a test see what reached the application and not just the status. The limit of ten
// header fields is low enough to meet exactly.
class RequestHeadTest : public vesk_test::ServedApp {
protected:
    void SetUp() override {
        auto settings = small_settings();
        settings.max_headers = 10;
        restart(settings);
        const auto names = [](Request& request) {
            Json names = Json::array();
            for (const auto& [name, value] : request.headers()) names.push_back(name);
            Json params = Json::object();
            for (const auto& [name, value] : request.path_params()) params[name] = value;
            return Response::json({{"headers", names}, {"params", params}});
        };
        app().add_endpoint("GET", "/head", names);
        app().add_endpoint("POST", "/head", names);
        app().add_endpoint("GET", "/users/{user_identifier}", names);
    }

    // A GET (or a POST with a small body) carrying `count` header fields in all.
    static std::string request_with(int count, const std::string& method = "GET", const std::string& extra = "") {
        std::string head = method + " /head HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extra;
        // Host and Connection are already written, and extra counts as one field, so it must be
        // empty or a single line with its CRLF.
        int sent = 2 + (extra.empty() ? 0 : 1);
        if (method == "POST") {
            head += "Content-Length: 2\r\n";
            ++sent;
        }
        // Fills up to the count asked for. For a POST with count 10, three fields are written by
        // now, and X-Field-3 to X-Field-9 add the other seven. A count below what is already
        // written removes nothing.
        for (; sent < count; ++sent) head += "X-Field-" + std::to_string(sent) + ": v\r\n";
        return head + "\r\n" + (method == "POST" ? "{}" : "");
    }

    // In "HTTP/1.1 200 OK" the status takes the three characters from offset 9. A reply too short
    // to hold one gives 0, which matches no expected status.
    static int status_of(const std::string& reply) {
        return reply.size() > 12 ? std::stoi(reply.substr(9, 3)) : 0;
    }
    // A reply without the end of a head gives null, and text that is not JSON gives a discarded
    // value instead of an exception, so a bad reply shows up as a failed comparison.
    static Json body_of(const std::string& reply) {
        const auto at = reply.find("\r\n\r\n");
        return at == std::string::npos ? Json() : Json::parse(reply.substr(at + 4), nullptr, false);
    }
};

// Both methods count alike, with a POST's Content-Length among the ten. The limit is inclusive:
// ten fields are served and eleven are refused.
TEST_F(RequestHeadTest, HeaderFieldsOverTheLimitAre431BeforeTheBodyIsRead) {
    for (const char* method : {"GET", "POST"}) {
        SCOPED_TRACE(method);
        const std::string at_limit = raw_exchange(request_with(10, method));
        EXPECT_EQ(status_of(at_limit), 200) << at_limit;
        // Only the client's fields are headers (no peer-address entries among them).
        EXPECT_EQ(body_of(at_limit)["headers"].size(), 10u) << at_limit;
        EXPECT_EQ(body_of(at_limit)["headers"].dump().find("REMOTE_"), std::string::npos) << at_limit;

        const std::string over = raw_exchange(request_with(11, method));
        EXPECT_EQ(status_of(over), 431) << over;
        EXPECT_EQ(body_of(over), (Json{{"detail", "Request Header Fields Too Large"}})) << over;
    }
}

TEST_F(RequestHeadTest, ManyHeadersAreRefusedQuickly) {
    // The clock also covers building and sending the 50000 fields, hence a bound in seconds. It is
    // there to catch work that grows steeply with the number of fields.
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = raw_exchange(request_with(50000), 20000);
    EXPECT_EQ(status_of(reply), 431) << reply.substr(0, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST_F(RequestHeadTest, HeaderNamesThatAreNoTokenAre400AndUnderscoresPass) {
    const struct {
        const char* line;
        int status;
    } cases[] = {
        {"X-Api-Key : k\r\n", 400},  // a blank before the colon: HTTP demands a refusal
        {"X-Api\tKey: k\r\n", 400},
        {"X-\xc3\xa9: k\r\n", 400},
        {"X(Key): k\r\n", 400},
        {"X_Api_Key: k\r\n", 200},   // '_' is a token character: another name, not the key
        {"X-Api-Key: k\r\n", 200},
        {"!#$%&'*+.^`|~: k\r\n", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Four fields in all, with the tested line as the third, keep the request far from the
        // limit of ten, so a refusal is about the name.
        const std::string reply = raw_exchange(request_with(4, "GET", c.line));
        EXPECT_EQ(status_of(reply), c.status) << reply;
        if (c.status == 400) {
            EXPECT_EQ(body_of(reply), (Json{{"detail", "Malformed header field name."}})) << reply;
        }
    }
}

TEST_F(RequestHeadTest, NulInAPathValueIs400NamingTheParameter) {
    auto cli = client();
    // An escaped blank shows first that percent-encoding in a path value is fine in itself.
    const auto fine = cli.Get("/users/a%20b");
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->status, 200);
    // The NUL stands in the middle, alone and at the end. Code that reads up to a NUL would take
    // "a%00b" for the value "a", so the request is refused instead of passed on shortened.
    for (const char* path : {"/users/a%00b", "/users/%00", "/users/ab%00"}) {
        SCOPED_TRACE(path);
        const auto res = cli.Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
        EXPECT_EQ(Json::parse(res->body),
                  (Json{{"detail", "Path parameter 'user_identifier' must not contain a NUL character."}}));
    }
}

TEST(RequestHeadSettings, HeaderLimitIsASetting) {
    vesk_core::ConfigService config;
    EXPECT_EQ(vesk_core::http::ServerSettings::from_config(config).max_headers, 100u);
    config.set_override("VESK_MAX_HEADERS", "7");
    EXPECT_EQ(vesk_core::http::ServerSettings::from_config(config).max_headers, 7u);
    // Zero is not a way to say "no limit": reading the settings throws.
    config.set_override("VESK_MAX_HEADERS", "0");
    EXPECT_THROW(vesk_core::http::ServerSettings::from_config(config), std::runtime_error);
}

}  // namespace
