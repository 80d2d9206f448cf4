// How errors leaving an endpoint are answered: one table of error kinds over real HTTP,
// the callback redirect, and the error query parameter's placement.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>

#include "app_fixture.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http/error_responses.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/log/log.hpp"

#include <spdlog/sinks/ringbuffer_sink.h>

namespace {

using vesk_core::Json;
using vesk_core::http::Request;
using vesk_core::http::Response;

// Stands in for an OAuth2 failure whose redirect address and code the request picks. The 302 given
// to the base does not make a redirect by itself: with an empty address the test below expects the
// JSON detail and no Location.
class CallbackError : public vesk_core::VeskException {
public:
    CallbackError(std::string url, std::optional<std::string> code)
        : VeskException("OAuth2 callback failed.", 302), url_(std::move(url)), code_(std::move(code)) {}
    // Always returns a value, so a missing address reaches the error edge as an empty string and
    // not as nullopt. The code, in contrast, can really be absent.
    std::optional<std::string> callback_url() const override { return url_; }
    std::optional<std::string> error_code() const override { return code_; }

private:
    std::string url_;
    std::optional<std::string> code_;
};

class ErrorEdgeTest : public vesk_test::ServedApp {};

TEST(ErrorEdgeLog, JsonLibraryErrorsAreLoggedWithoutTheTextTheyQuote) {
    // A handler that parses a caller's text and lets the library's error escape.
    std::exception_ptr error;
    // The literal breaks after a complete member, at oops, so the parser's message can quote the
    // text around the fault, password included. That message must not reach the log.
    try {
        const Json parsed = Json::parse(R"({"password": "hunter2" oops})");
    } catch (...) {
        // The exception_ptr keeps the exception alive after the catch block ends, in the form
        // error_response takes.
        error = std::current_exception();
    }
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    const auto logger = vesk_core::log::get("vesk_core.http");
    // The logger is shared by name, so the extra sink has to come off again. It is popped before
    // the first assertion, because a failing ASSERT returns from the test and would leave it
    // attached.
    logger->sinks().push_back(sink);
    const auto response = vesk_core::http::error_response(error);
    logger->sinks().pop_back();

    EXPECT_EQ(response.status(), 500);
    EXPECT_EQ(Json::parse(response.body()), Json::parse(R"({"detail": "Internal Server Error"})"));
    const auto lines = sink->last_formatted();
    // Exactly one line, and an ASSERT because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    // 101 is the JSON library's id for a parse error: the log keeps the kind and drops the quoted
    // text.
    EXPECT_NE(lines[0].find("JSON error 101"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("hunter2"), std::string::npos) << lines[0];
}

TEST_F(ErrorEdgeTest, EachErrorKindGetsItsStatusAndDetail) {
    // One row for each kind. Status and detail are normally the exception's own; where the text
    // must stay inside, both are fixed. For example, VeskException("odd", 42) carries no valid
    // HTTP status, so it is answered 500 and "odd" is not shown.
    struct Case {
        std::string name;
        // A callable and not a stored exception, so the throw happens inside the handler with its
        // exact type, even for the plain int.
        std::function<void()> raise;
        int status;
        Json body;
    };
    // Each inner pair starts with a string, so the braces build an object; Json::array makes the
    // outer level a list holding that one object.
    const Json validation = Json::array({{{"loc", {"body", "query"}}, {"msg", "Field required"}, {"type", "missing"}}});
    const std::vector<Case> cases = {
        {"vesk", [] { throw vesk_core::VeskException("Integration already linked.", 409); }, 409,
         {{"detail", "Integration already linked."}}},
        {"not-found", [] { throw vesk_core::NotFoundException(); }, 404, {{"detail", "Not found."}}},
        {"unauthorized", [] { throw vesk_core::UnauthorizedException("Invalid API key."); }, 401,
         {{"detail", "Invalid API key."}}},
        {"invalid-client", [] { throw vesk_core::InvalidClientException(); }, 403, {{"detail", "Invalid client."}}},
        {"value", [] { throw vesk_core::ValueError("page must be positive"); }, 400,
         {{"detail", "page must be positive"}}},
        {"not-implemented", [] { throw vesk_core::NotImplementedError("Not supported by this connector."); }, 501,
         {{"detail", "Not supported by this connector."}}},
        {"validation", [validation] { throw vesk_core::RequestValidationError(validation); }, 422,
         {{"detail", validation}}},
        {"outside-service-unreachable",
         [] { throw vesk_core::http_client::HttpClientError("HTTP request failed: Couldn't connect to server", true); },
         502, {{"detail", "HTTP request failed: Couldn't connect to server"}}},
        // Causes the caller must not see.
        {"runtime", [] { throw std::runtime_error("password=hunter2 leaked"); }, 500,
         {{"detail", "Internal Server Error"}}},
        {"plain-invalid-argument", [] { throw std::invalid_argument("internal"); }, 500,
         {{"detail", "Internal Server Error"}}},
        {"not-an-exception", [] { throw 42; }, 500, {{"detail", "Internal Server Error"}}},
        {"file-refused", [] { throw std::system_error(EACCES, std::generic_category(), "/var/lib/x"); }, 500,
         {{"detail", "Internal Server Error"}}},
        {"vesk-bad-status", [] { throw vesk_core::VeskException("odd", 42); }, 500,
         {{"detail", "Internal Server Error"}}},
        {"internal", [] { throw vesk_core::InternalError("Cannot decrypt the credential of integration 42"); }, 500,
         {{"detail", "Internal Server Error"}}},
    };
    for (const auto& c : cases) {
        // Copies the callable into the handler, which then does not depend on the loop variable.
        // The return after raise() is there because the compiler cannot tell that a std::function
        // throws.
        app().add_endpoint("POST", "/raise/" + c.name, [raise = c.raise](Request&) -> Response {
            raise();
            return Response::plain("unreachable");
        });
    }
    auto cli = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = cli.Post(("/raise/" + c.name).c_str(), "{}", "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        // Compares parsed values, so spacing does not matter, but an additional member beside
        // detail would fail.
        EXPECT_EQ(Json::parse(res->body), c.body);
    }
}

// A file a handler could not open because the process is out of descriptors is the
// server's passing state, whichever way the error came (an errno, std::filesystem).
TEST_F(ErrorEdgeTest, AFileThatCannotBeOpenedForWantOfADescriptorIs503NamingTheLimit) {
    // EMFILE is the limit of the process. filesystem_error derives from system_error, so the code
    // travels inside it; EACCES in the table above takes the same route and stays a 500.
    app().add_endpoint("POST", "/raise/emfile", [](Request&) -> Response {
        throw std::filesystem::filesystem_error("cannot open", "/tmp/x", std::error_code(EMFILE, std::generic_category()));
    });
    // ENFILE is the limit of the whole system, raised here under system_category, so recognition
    // must not depend on the generic category.
    app().add_endpoint("POST", "/raise/enfile", [](Request&) -> Response {
        throw std::system_error(ENFILE, std::system_category(), "pipe");
    });
    auto cli = client();
    for (const char* path : {"/raise/emfile", "/raise/enfile"}) {
        SCOPED_TRACE(path);
        auto res = cli.Post(path, "{}", "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 503);
        EXPECT_EQ(res->get_header_value("Retry-After"), "1");
        const std::string detail = Json::parse(res->body).at("detail");
        // rfind from position 0 can match only at the start, so this checks a prefix and leaves
        // the rest of the message free.
        EXPECT_EQ(detail.rfind("The server is at its open-file limit", 0), 0u) << detail;
    }
}

TEST_F(ErrorEdgeTest, CallbackErrorRedirectsWithTheErrorCode) {
    app().add_endpoint("GET", "/callback", [](Request& request) -> Response {
        // A missing "to" becomes an empty address, while a missing "code" stays nullopt and adds
        // no parameter.
        throw CallbackError(request.query_param("to").value_or(""), request.query_param("code"));
    });
    auto cli = client();
    // The addresses are percent-encoded inside the target: done%3Fa%3D1 arrives as done?a=1, which
    // already has a query, so the error is joined with & and not with ?.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/callback?to=https%3A%2F%2Fapp.example%2Fdone&code=cancelled_error",
         "https://app.example/done?error=cancelled_error"},
        {"/callback?to=https%3A%2F%2Fapp.example%2Fdone%3Fa%3D1&code=integration_error",
         "https://app.example/done?a=1&error=integration_error"},
        {"/callback?to=https%3A%2F%2Fapp.example%2Fdone", "https://app.example/done"},  // no code: unchanged
    };
    for (const auto& [target, location] : cases) {
        SCOPED_TRACE(target);
        auto res = cli.Get(target.c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 302);
        EXPECT_EQ(res->get_header_value("Location"), location);
    }
    // No callback address: nowhere to send the browser, so the detail is answered.
    auto res = cli.Get("/callback?code=x");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Location"), "");
    EXPECT_EQ(Json::parse(res->body), (Json{{"detail", "OAuth2 callback failed."}}));
    // An address that would split the Location header is refused.
    res = cli.Get("/callback?to=https%3A%2F%2Fa.example%2F%0D%0ASet-Cookie%3A%20x%3D1&code=x");
    ASSERT_TRUE(res);
    // %0D%0A decodes to a line break, so written out as it stands the address would add a
    // Set-Cookie header line to the answer.
    EXPECT_EQ(res->status, 400);
    EXPECT_FALSE(res->has_header("Set-Cookie"));
}

TEST(AppendQueryParameter, JoinsWithTheRightSeparatorBeforeAnyFragment) {
    // The query is judged by what stands before the first #. In cb?x=1#f?g the second ? belongs to
    // the fragment, so &error=e goes after x=1 and #f?g follows it. A trailing ? or & already
    // separates and gets no second one.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"https://a.example/cb", "duplicate_user_error", "https://a.example/cb?error=duplicate_user_error"},
        {"https://a.example/cb?x=1", "e", "https://a.example/cb?x=1&error=e"},
        {"https://a.example/cb?", "e", "https://a.example/cb?error=e"},
        {"https://a.example/cb?x=1&", "e", "https://a.example/cb?x=1&error=e"},
        {"https://a.example/cb#frag", "e", "https://a.example/cb?error=e#frag"},
        {"https://a.example/cb?x=1#f?g", "e", "https://a.example/cb?x=1&error=e#f?g"},
        {"https://a.example/cb", "a b&c=d", "https://a.example/cb?error=a%20b%26c%3Dd"},
    };
    for (const auto& [url, value, expected] : cases) {
        // The value is encoded before it is joined: "a b&c=d" becomes a%20b%26c%3Dd, so its &
        // cannot begin another parameter.
        EXPECT_EQ(vesk_core::http::append_query_parameter(url, "error", value), expected) << url;
    }
}

}  // namespace
