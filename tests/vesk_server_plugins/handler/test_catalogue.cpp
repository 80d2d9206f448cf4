// The schema extractors and the route catalogue: type schemas, parameters with their
// markers, request bodies, responses, typed references and the catalogue records.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "fixture_plugin.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"

namespace vesk_test::fixture {
namespace {

enum class Shade { Dark = 1, Light = 2 };
// The values are numbers, so the default of Painted::shade appears in the schema as 1 and not as a
// name.
constexpr auto describe_enum(Shade) { return m::enumeration<Shade>(m::value(Shade::Dark, 1), m::value(Shade::Light, 2)); }

// Holds a reference in three positions: directly on a property, inside the "anyOf" of an optional,
// and as the items of a list. The type has to be added in each of them.
struct Painted {
    Shade shade = Shade::Dark;
    std::optional<EchoRequest> nested;
    std::vector<EchoRequest> many;
    static constexpr auto fields = m::fields(m::field(&Painted::shade, "shade").default_value(Shade::Dark), m::field(&Painted::nested, "nested"),
                                             m::field(&Painted::many, "many"));
};

// A record whose second field has a default factory. The two extractors differ on it: the base one
// lists the properties alone, while the HTTP one also requires both fields.
struct Plain {
    std::int64_t a = 0;
    std::vector<std::string> b;
    static constexpr bool plain_record = true;
    static constexpr auto fields = m::fields(m::field(&Plain::a, "a"), m::field(&Plain::b, "b").default_factory([] {
        return std::vector<std::string>{"x"};
    }));
};

TEST(SchemaExtractor, TypeSchemasFollowTheirRules) {
    const h::BaseSchemaExtractor base;
    const h::FastApiSchemaExtractor fastapi;
    // Types without a rule of their own come out as "any", here a null type, a variant, a map, an
    // enumeration and a pair. An optional is described by its inner type, so optional<int> is a
    // plain integer with no trace of null.
    const struct {
        m::TypeRef type;
        const char* schema;
    } cases[] = {
        {nullptr, R"({"type": "any"})"},
        {m::ValueTraits<std::string>::type(), R"({"type": "string"})"},
        {m::ValueTraits<std::optional<int>>::type(), R"({"type": "integer"})"},
        {m::ValueTraits<std::variant<std::string, int>>::type(), R"({"type": "any"})"},
        {m::ValueTraits<std::vector<std::string>>::type(), R"({"type": "array", "items": {"type": "string"}})"},
        {m::ValueTraits<m::JsonObject>::type(), R"({"type": "object"})"},
        {m::ValueTraits<std::map<std::string, int>>::type(), R"({"type": "any"})"},
        {m::ValueTraits<Shade>::type(), R"({"type": "any"})"},
        {m::ValueTraits<std::pair<int, int>>::type(), R"({"type": "any"})"},
        {m::ValueTraits<Plain>::type(), R"({"type": "object", "properties": {"a": {"type": "integer"},
                                           "b": {"type": "array", "items": {"type": "string"}}}})"},
    };
    for (const auto& c : cases) {
        // The message checks for the null type first, because the first case has no type to
        // dereference for its text.
        EXPECT_EQ(base.get_type_schema(c.type), Json::parse(c.schema)) << (c.type ? m::type_text(*c.type) : "null");
    }
    // The HTTP handler's extractor describes a plain record through a model with every field required.
    const Json plain = fastapi.get_type_schema(m::ValueTraits<Plain>::type());
    // b is required although it has a factory, and its default is not shown either.
    EXPECT_EQ(plain["required"], Json::parse(R"(["a", "b"])"));
    EXPECT_FALSE(plain["properties"]["b"].contains("default"));
    EXPECT_EQ(fastapi.get_type_schema(m::ValueTraits<h::PaginationMeta>::type())["title"], "PaginationMeta");
}

TEST(SchemaExtractor, ReferencesGetTheirType) {
    const h::BaseSchemaExtractor extractor;
    const Json schema = extractor.get_type_schema(m::ValueTraits<Painted>::type());
    // The added type depends on the target: a reference to an enumeration gets "string", one to a
    // model gets "object". The "$ref" and the default stay beside it.
    EXPECT_EQ(schema["properties"]["shade"], Json::parse(R"({"$ref": "#/$defs/Shade", "default": 1, "type": "string"})"));
    EXPECT_EQ(schema["properties"]["nested"]["anyOf"][0], Json::parse(R"({"$ref": "#/$defs/EchoRequest", "type": "object"})"));
    EXPECT_EQ(schema["properties"]["many"]["items"], Json::parse(R"({"$ref": "#/$defs/EchoRequest", "type": "object"})"));

    // A reference that already has a type keeps it; only a missing one is filled in.
    Json typed = Json::parse(R"({"$ref": "#/$defs/X", "type": "keep"})");
    h::BaseSchemaExtractor::add_types_to_refs(typed);
    EXPECT_EQ(typed["type"], "keep");
    // E is a definition with an "enum" and O is one without. The list is there for a path that
    // leads through an array.
    const Json root = Json::parse(R"({"$defs": {"E": {"enum": [1]}, "O": {}}, "list": [1]})");
    // The path must start with "#/" and end at an object that has an "enum". A doubled slash makes
    // no difference, so "#//$defs/E" still finds E, while "#/$defs/E/enum" goes one step too far
    // and ends at the array itself. An unknown path gives false instead of throwing.
    const struct {
        const char* ref;
        bool is_enum;
    } refs[] = {{"#/$defs/E", true}, {"#//$defs/E", true}, {"#/$defs/O", false}, {"$defs/E", false},
                {"#/$defs/E/enum", false}, {"#/list/0", false}, {"#/missing", false}};
    for (const auto& r : refs) EXPECT_EQ(h::BaseSchemaExtractor::is_enum_ref(root, r.ref), r.is_enum) << r.ref;
}

TEST(SchemaExtractor, ParametersBodiesAndResponses) {
    const h::FastApiSchemaExtractor extractor;
    // No parameter names are passed here, yet the two parameters are found below as "request" and
    // "headers".
    auto handler = h::route("query", {}, [](const EchoRequest&, const h::ExposedDefaultHeaders&) { return Json(); });
    const Json parameters = extractor.get_route_parameters(*handler);
    EXPECT_EQ(parameters["request"]["required"], true);
    EXPECT_EQ(parameters["request"]["schema"]["title"], "EchoRequest");
    EXPECT_EQ(parameters["headers"]["schema"]["title"], "ExposedDefaultHeaders");
    // The body is the very schema of the request parameter, so the two descriptions of a route
    // cannot differ.
    EXPECT_EQ(*extractor.get_request_body(*handler), parameters["request"]["schema"]);
    EXPECT_EQ(extractor.get_response_schema(*handler), Json::parse(R"({"type": "any"})"));

    auto renamed = h::route("other", {}, [](const EchoRequest&) {}, {"body"});
    EXPECT_FALSE(extractor.get_request_body(*renamed)) << "only a parameter named request is the body";

    // The names in the last argument match the handler's parameters by position: "page" is the int
    // and "cursor" the optional text.
    auto paged = h::route("paged", {}, [](int, std::optional<std::string>) {
        return std::make_pair(std::vector<std::string>{}, h::PaginationMeta{});
    }, {"page", "cursor"});
    // The bounds become "minimum" and "maximum". The default of 10 makes the parameter not
    // required, although its C++ type is a plain int.
    paged->set_marker("page", h::query_marker().set_ge(1).set_le(100).set_default(10));
    const Json paged_parameters = extractor.get_route_parameters(*paged);
    EXPECT_EQ(paged_parameters["page"], Json::parse(R"({"name": "page", "required": false, "schema": {"type": "integer"},
        "minimum": 1, "maximum": 100, "in": "query", "default": 10, "description": null})"));
    // Without a marker there is no "in", "default" or "description"; "required" is false because
    // the type is optional.
    EXPECT_EQ(paged_parameters["cursor"], Json::parse(R"({"name": "cursor", "required": false, "schema": {"type": "string"}})"));
    const Json response = extractor.get_response_schema(*paged);
    // A returned pair of data and PaginationMeta is described as an object with "data" and "meta",
    // each with the schema of its own half.
    EXPECT_EQ(response["properties"]["data"], Json::parse(R"({"type": "array", "items": {"type": "string"}})"));
    EXPECT_EQ(response["properties"]["meta"]["required"], Json::parse(R"(["page", "limit", "total"])"));

    auto item = h::route("item", {}, [](int) {}, {"item_id"});
    // set_gt gives "exclusiveMinimum", where set_ge above gave "minimum". With no default set, the
    // parameter is required.
    item->set_marker("item_id", h::path_marker().set_gt(0).set_description("The item."));
    EXPECT_EQ(extractor.get_route_parameters(*item)["item_id"], Json::parse(R"({"name": "item_id", "required": true,
        "schema": {"type": "integer"}, "exclusiveMinimum": 0, "in": "path", "required": true, "description": "The item."})"));
}

TEST(Catalogue, RecordsFollowTheRouteTable) {
    // Declared before the handler that is built over it, so it is destroyed after it.
    vesk_core::http::HttpApplication app;
    h::FastApiHttpHandler handler(app);
    // The returned plug-ins are kept in a variable because the catalogue below is asked for by
    // plug-in object.
    const auto plugins = vesk_core::plugin::load_plugins({fixture_class()}, {}, {&handler});
    const Json routes = handler.get_plugin_routes(*plugins.at(0));
    // Fatal, because the checks below index the records by position, in the order of the fixture's
    // routes.
    ASSERT_EQ(routes.size(), 9U);
    const Json& echo = routes[0];
    // Collected by iteration, so the check covers the order of the keys as well as their presence.
    std::vector<std::string> keys;
    for (auto it = echo.begin(); it != echo.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"method", "plugin_path", "path", "docstring", "parameters", "request_body",
                                              "response"}));
    EXPECT_EQ(echo["path"], "/apifixture/echo") << "no separator is added";
    EXPECT_EQ(echo["request_body"]["properties"].begin().key(), "response_fields");
    EXPECT_EQ(echo["response"]["type"], "object");
    EXPECT_FALSE(routes[1].contains("request_body")) << "a GET route has no body";
    // A route without a description of its own gets this fixed text, so the key is present in its
    // record too.
    EXPECT_EQ(routes[3]["docstring"], "No description available");
    EXPECT_EQ(routes[4]["docstring"], "No description available");
    EXPECT_FALSE(routes[5].contains("request_body")) << "a POST without a request model has none";
    // The seven keys listed above less "request_body": the key is left out altogether, not set to
    // null.
    EXPECT_EQ(routes[5].size(), 6U);
    EXPECT_EQ(routes[6]["parameters"]["item_id"]["schema"], Json::parse(R"({"type": "integer"})"));
}

}  // namespace
}  // namespace vesk_test::fixture
