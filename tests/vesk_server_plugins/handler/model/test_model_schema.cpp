// JSON Schema of declared models: definitions under "$defs", references, enumerations,
// optional fields, bounds, defaults and the inherited field first.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::handler {
namespace {

using vesk_core::Json;
namespace m = model;

// Both values are declared as numbers, so the definition under "$defs" has "type": "integer" and
// "enum": [1, 2]. Without a description call the definition carries no "description" either.
enum class Level { Low = 1, High = 2 };
// The parameter is unnamed because only its type matters: it selects this overload among the
// describe_enum functions, and its value is never read.
constexpr auto describe_enum(Level) { return m::enumeration<Level>(m::value(Level::Low, 1), m::value(Level::High, 2)); }

// The counterpart of Level: text values give "type": "string", and the description lands in the
// shared definition, not on the member that refers to it.
enum class Order { Asc, Desc };
constexpr auto describe_enum(Order) {
    return m::enumeration<Order>(m::value(Order::Asc, "asc"), m::value(Order::Desc, "desc")).description("Sort order.");
}

struct Owner {
    std::string login;
    static constexpr const char* model_description = "An owner.";
    // login has neither a default nor an optional type, so it is listed under "required";
    // min_length(1) comes out as "minLength": 1.
    static constexpr auto fields = m::fields(m::field(&Owner::login, "login").min_length(1));
};

struct Search : BaseRequestModel {
    std::string query;
    // Optional yet declared not_nullable: the member may be left out, so the schema has "default":
    // null, but its type is plain "string" with no "null" branch. Compare level, which gets an
    // "anyOf" with null.
    std::optional<std::string> cursor;
    // The initialisers and the declared defaults are separate. A bare Search starts with per_page
    // 0 and order Asc, while the schema shows 30 and "desc", which come from default_value below.
    int per_page = 0;
    Order order = Order::Asc;
    std::optional<Level> level;
    std::optional<Owner> owner;
    // Its default comes from a factory, so the member is not required, but the schema shows no
    // "default" for it, unlike the members declared with default_value.
    std::vector<Owner> owners;
    int plus_one = 0;

    static constexpr const char* model_description = "Search body.";
    // Naming the base as template argument brings in its response_fields ahead of the members
    // listed here.
    static constexpr auto fields = m::fields<BaseRequestModel>(
        m::field(&Search::query, "query").description("What to look for."),
        m::field(&Search::cursor, "cursor").not_nullable(),
        m::field(&Search::per_page, "per_page").default_value(30).ge(1).le(100),
        m::field(&Search::order, "order").default_value(Order::Desc),
        m::field(&Search::level, "level"),
        m::field(&Search::owner, "owner").description("Who owns it."),
        m::field(&Search::owners, "owners").default_factory([] { return std::vector<Owner>{}; }),
        m::field(&Search::plus_one, "plus_one").alias("+1").default_value(0));
};

TEST(ModelSchema, DescribesTheDeclarationOnce) {
    // Only query is required, as the one member with no default, no factory and no optional type.
    // An enumeration with a default is a bare "$ref" beside that default, whereas an optional
    // reference is wrapped in "anyOf" and gets a title.
    const Json expected = Json::parse(R"({
      "$defs": {
        "Level": {"enum": [1, 2], "title": "Level", "type": "integer"},
        "Order": {"description": "Sort order.", "enum": ["asc", "desc"], "title": "Order", "type": "string"},
        "Owner": {"description": "An owner.",
                  "properties": {"login": {"minLength": 1, "title": "Login", "type": "string"}},
                  "required": ["login"], "title": "Owner", "type": "object"}
      },
      "description": "Search body.",
      "properties": {
        "response_fields": {"anyOf": [{"items": {"type": "string"}, "type": "array"}, {"type": "null"}],
                            "default": null,
                            "description": "List of dot-notation paths to include in the response",
                            "title": "Response Fields"},
        "query": {"description": "What to look for.", "title": "Query", "type": "string"},
        "cursor": {"default": null, "title": "Cursor", "type": "string"},
        "per_page": {"default": 30, "maximum": 100, "minimum": 1, "title": "Per Page", "type": "integer"},
        "order": {"$ref": "#/$defs/Order", "default": "desc"},
        "level": {"anyOf": [{"$ref": "#/$defs/Level"}, {"type": "null"}], "default": null, "title": "Level"},
        "owner": {"anyOf": [{"$ref": "#/$defs/Owner"}, {"type": "null"}], "default": null,
                  "description": "Who owns it.", "title": "Owner"},
        "owners": {"items": {"$ref": "#/$defs/Owner"}, "title": "Owners", "type": "array"},
        "+1": {"default": 0, "title": "+1", "type": "integer"}
      },
      "required": ["query"],
      "title": "Search",
      "type": "object"
    })");
    const Json& schema = m::json_schema<Search>();
    EXPECT_EQ(schema, expected) << schema.dump(2);
    // Members keep their order: the inherited field leads the properties.
    EXPECT_EQ(schema["properties"].begin().key(), "response_fields");
    EXPECT_EQ(schema.begin().key(), "$defs");
    // The schema is computed once and handed out by reference.
    EXPECT_EQ(&m::json_schema<Search>(), &schema);
}

TEST(ModelSchema, BaseRequestModelAloneHasNoRequiredMember) {
    const Json& schema = m::json_schema<BaseRequestModel>();
    EXPECT_FALSE(schema.contains("required"));
    EXPECT_EQ(schema["description"], "Base model for all requests that enables response field filtering.");
    EXPECT_EQ(schema["properties"].size(), 1U);
}

TEST(ModelSchema, AliasIsTheInputKey) {
    // The input holds both the alias and the field name. The 3 under "+1" is taken and the 9 under
    // "plus_one" has no effect, so the field name is not a second way in.
    const auto parsed = m::parse<Search>(Json{{"query", "q"}, {"+1", 3}, {"plus_one", 9}});
    EXPECT_EQ(parsed.plus_one, 3);
    EXPECT_EQ(m::to_json(parsed)["plus_one"], 3) << "the plain form is keyed by field name";
}

}  // namespace
}  // namespace vesk_server_plugins::handler
