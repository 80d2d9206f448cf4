// How each kind of handler result becomes the answer: the envelope in the order of its
// rules, the status, snake case in data only, the response-field selection, and the
// responses that pass through unchanged.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "fixture_plugin.hpp"
#include "vesk_server_plugins/handler/interface.hpp"

namespace vesk_test::fixture {
namespace {

using vesk_core::http::Response;

// The camel case name forces a renaming step: groupName must leave as group_name.
struct Group {
    std::string groupName;
    static constexpr auto fields = m::fields(m::field(&Group::groupName, "groupName"));
};

// Its names are in snake case already, and the optional age lets an unset value show up as null
// instead of being left out.
struct Member {
    std::string name;
    std::optional<std::int64_t> age;
    static constexpr auto fields = m::fields(m::field(&Member::name, "name"), m::field(&Member::age, "age"));
};

// The arguments are taken by value because the wrapped handler needs an object it can refer to.
// The body is parsed, so this suits enveloped answers only, not streams.
Json run(const h::RouteHandlerPtr& handler, h::CallArguments arguments, int* status = nullptr) {
    const Response response = h::HttpHandler::wrap_response(handler)(arguments);
    if (status != nullptr) *status = response.status();
    return Json::parse(response.body());
}

TEST(WrapResponse, EveryResultKindBecomesTheEnvelope) {
    // Only a pair is split into data and meta; a list of two and a triple stay whole as data. A
    // plain response on its own keeps its status 201, but inside a pair just its body is used and
    // the status is 200. The same holds for a redirect in a pair, which gives the data "" and no
    // longer redirects.
    const struct {
        h::RouteHandlerPtr handler;
        const char* body;
        int status;
    } cases[] = {
        {h::route("value", {}, [] { return Json{{"someKey", {{"innerKey", 1}}}}; }),
         R"({"data": {"some_key": {"inner_key": 1}}, "meta": null})", 200},
        {h::route("none", {}, [] {}), R"({"data": null, "meta": null})", 200},
        {h::route("models", {}, [] { return std::make_pair(std::vector<Group>{{"A"}}, h::PaginationMeta(1, 10, 0)); }),
         R"({"data": [{"group_name": "A"}], "meta": {"page": 1, "limit": 10, "total": 0}})", 200},
        // Snake-case records are written straight from the value.
        {h::route("snake_models", {},
                  [] { return std::make_pair(std::vector<Member>{{"A", 3}, {"B", std::nullopt}}, h::PaginationMeta(1, 10, 2)); }),
         R"({"data": [{"name": "A", "age": 3}, {"name": "B", "age": null}], "meta": {"page": 1, "limit": 10, "total": 2}})",
         200},
        {h::route("snake_value", {}, [] { return Member{"C", 4}; }), R"({"data": {"name": "C", "age": 4}, "meta": null})",
         200},
        {h::route("envelope", {}, [] { return h::ApiResponse<>{Json{{"aB", 1}}, Json{{"cD", 2}}}; }),
         R"({"data": {"a_b": 1}, "meta": {"cD": 2}})", 200},
        {h::route("list_of_two", {}, [] { return std::vector<int>{1, 2}; }), R"({"data": [1, 2], "meta": null})", 200},
        {h::route("triple", {}, [] { return std::make_tuple(1, 2, 3); }), R"({"data": [1, 2, 3], "meta": null})", 200},
        {h::route("plain", {}, [] { return Response::plain("text", 201); }), R"({"data": "text", "meta": null})", 201},
        {h::route("plain_pair", {}, [] { return std::make_pair(Response::plain("body", 201), Json{{"m", 1}}); }),
         R"({"data": "body", "meta": {"m": 1}})", 200},
        {h::route("redirect_pair", {}, [] { return std::make_pair(Response::redirect("https://x.test/"), 5); }),
         R"({"data": "", "meta": 5})", 200},
    };
    for (const auto& c : cases) {
        int status = 0;
        EXPECT_EQ(run(c.handler, c.handler->make_arguments(), &status), Json::parse(c.body)) << c.handler->name();
        EXPECT_EQ(status, c.status) << c.handler->name();
    }
}

// Data a handler holds as its finished text, as the SQL rows are.
class HeldText final : public h::TypedData {
public:
    // The text must be valid JSON, as it goes into the answer unparsed.
    explicit HeldText(std::string text) : text_(std::move(text)) {}
    Json take_json() override { return Json::parse(text_); }
    Json json() const override { return Json::parse(text_); }
    void write_json(std::string& out) const override { out += text_; }
    // Moving the string out hands over its buffer without copying. The object is spent afterwards,
    // so the other methods must not be relied on after this call.
    std::optional<std::string> take_text() override { return std::move(text_); }

private:
    std::string text_;
};

TEST(WrapResponse, DataHeldAsTextBecomesTheEnvelopeInPlace) {
    // At over 1 MiB the text lies on the heap, so a move passes the same buffer along. A very
    // short string may be stored inside the object, and its address would change.
    std::string rows = R"([{"v":")" + std::string(1 << 20, 'x') + R"("}])";
    // The spare capacity leaves room for the opening {"data": and the closing meta part. Without
    // it the string could reallocate while growing, and the address check at the end would fail.
    rows.reserve(2 * rows.size());
    const std::string expected = R"({"data":)" + rows + R"(,"meta":{"page":2}})";
    // Taken after reserve, which may itself move the buffer. The expected text is likewise built
    // before the handler empties rows.
    const char* const held = rows.data();
    // The handler moves rows out through a reference, so it can give this result only once.
    auto handler = h::route("held", {}, [&rows] {
        return h::HandlerResult::typed(h::HandlerResult::Kind::Pair, std::make_shared<HeldText>(std::move(rows)),
                                       Json{{"page", 2}});
    });
    auto arguments = handler->make_arguments();
    const Response response = h::HttpHandler::wrap_response(handler)(arguments);
    // Raw text is compared without parsing, which pins the spacing and the order of data and meta.
    EXPECT_EQ(response.body(), expected);
    // The answer is the rows' own buffer: a large answer is not held twice at its peak.
    EXPECT_EQ(response.body().data(), held);
}

TEST(WrapResponse, RedirectsAndStreamsPassThroughUnchanged) {
    auto redirect = h::route("r", {}, [] { return h::HttpHandler::redirect("https://x.test/a", 307); });
    auto args = redirect->make_arguments();
    const Response passed = h::HttpHandler::wrap_response(redirect)(args);
    EXPECT_TRUE(passed.is_redirect());
    EXPECT_EQ(passed.status(), 307);
    EXPECT_EQ(passed.header("Location"), "https://x.test/a");
    // Without an explicit status a redirect is a 302.
    EXPECT_EQ(h::HttpHandler::redirect("https://x.test/b").status(), 302);

    // The writer can be empty because the test checks only the kind of response and never reads
    // the stream.
    auto stream = h::route("s", {}, [] { return Response::streamed("text/plain", [](const auto&) {}); });
    args = stream->make_arguments();
    EXPECT_TRUE(h::HttpHandler::wrap_response(stream)(args).is_streamed());

    auto stream_pair = h::route("sp", {}, [] { return std::make_pair(Response::streamed("x", [](const auto&) {}), 1); });
    args = stream_pair->make_arguments();
    // In a pair the body of the response becomes the data. A redirect can supply an empty one, but
    // a stream has none to give, so this is an error.
    EXPECT_THROW(h::HttpHandler::wrap_response(stream_pair)(args), std::logic_error) << "a stream has no body";
}

TEST(WrapResponse, TheRequestBodySelectsTheData) {
    auto handler = h::route("echo", {}, [](const EchoRequest& request) {
        return std::make_pair(Json{{"userName", request.name}, {"other", 1}}, Json{{"keepMe", 1}});
    });
    // Fills the handler's first argument from JSON and then runs it, with no server involved.
    // Errors of the binding collect in the context, so they must be raised before the run, or the
    // handler would work on an argument that failed validation.
    const auto call = [&](const Json& body) {
        auto args = handler->make_arguments();
        m::ValidationContext context;
        handler->parameters()[0].bind(args.values[0], body, context, nullptr);
        context.raise_if_errors();
        return run(handler, std::move(args));
    };
    // The handler returns userName, yet the selection names user_name: fields are matched by their
    // names in the answer. The meta is not filtered.
    EXPECT_EQ(call(Json{{"name", "a"}, {"response_fields", {"user_name"}}}),
              Json::parse(R"({"data": {"user_name": "a"}, "meta": {"keepMe": 1}})"));
    // An empty selection means no selection, so both fields stay.
    EXPECT_EQ(call(Json{{"name", "a"}, {"response_fields", Json::array()}})["data"].size(), 2U);

    // Typed records are selected from too.
    auto typed = h::route("typed", {}, [](const EchoRequest& request) {
        return std::make_pair(std::vector<Member>{{request.name, 5}}, Json{{"keepMe", 1}});
    });
    auto args = typed->make_arguments();
    m::ValidationContext context;
    // The name "b" goes into the record, but only age is selected, so the answer holds just the 5.
    typed->parameters()[0].bind(args.values[0], Json{{"name", "b"}, {"response_fields", {"age"}}}, context, nullptr);
    context.raise_if_errors();
    EXPECT_EQ(run(typed, std::move(args)), Json::parse(R"({"data": [{"age": 5}], "meta": {"keepMe": 1}})"));
}

TEST(WrapResponse, HandlerErrorsSurfaceWithoutEnvelope) {
    // The return type has to be written out: a lambda that only throws would otherwise be deduced
    // to return void.
    auto failing = h::route("f", {}, []() -> Json { throw vesk_core::ValueError("bad"); });
    auto args = failing->make_arguments();
    // The wrapper lets the error out with its type intact and builds no answer, so turning it into
    // a response is left to the caller.
    EXPECT_THROW(h::HttpHandler::wrap_response(failing)(args), vesk_core::ValueError);
}

}  // namespace
}  // namespace vesk_test::fixture
