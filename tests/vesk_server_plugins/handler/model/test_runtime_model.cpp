// Models made at run time: from field descriptions (with C++ models as field types) and
// from a remote tool's JSON Schema.
#include <gtest/gtest.h>

#include <string>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::handler {
namespace {

using vesk_core::Json;
namespace m = model;

struct Query : BaseRequestModel {
    std::string sql;
    // Runs on the record as a whole, so the error it causes is located at the record,
    // ["body","request"], and not at its sql member. The thrown text appears after "Value error,
    // ".
    static void validate_model(Query& query) {
        if (query.sql.empty()) throw vesk_core::ValueError("empty query");
    }
    static constexpr auto fields = m::fields<BaseRequestModel>(m::field(&Query::sql, "sql"));
};

// Returns the list of errors, or an empty array when the input is accepted. Exceptions of another
// type are not caught and fail the calling test.
Json errors_of(const m::ModelRef& model, const Json& input) {
    try {
        (void)m::DynamicModel::parse(model, input);
    } catch (const vesk_core::RequestValidationError& error) {
        return error.errors();
    }
    return Json::array();
}

TEST(RuntimeModel, FieldsMayHoldDeclaredModels) {
    // request is given no default and is therefore required. headers gets Json(nullptr), a default
    // that happens to be null, which is not the same as having none.
    const auto arguments = m::make_model(
        "sql_queryArguments", {m::make_field("request", m::ValueTraits<Query>::type()),
                               m::make_field("headers", m::any_type(), Json(nullptr))});
    const auto ok = m::DynamicModel::parse(arguments, Json{{"request", {{"sql", "select 1"}}}});
    EXPECT_EQ(ok.values(), Json::parse(R"({"request": {"response_fields": null, "sql": "select 1"}, "headers": null})"));
    // values() holds the default for headers too, so is_set is what tells a member that was sent
    // from one that was filled in.
    EXPECT_TRUE(ok.is_set("request"));
    EXPECT_FALSE(ok.is_set("headers"));
    // The declared model's own validator runs inside the run-time model.
    EXPECT_EQ(errors_of(arguments, Json{{"request", {{"sql", ""}}}}),
              Json::parse(R"([{"loc":["body","request"],"msg":"Value error, empty query","type":"value_error"}])"));
    EXPECT_EQ(errors_of(arguments, Json::object()),
              Json::parse(R"([{"loc":["body","request"],"msg":"Field required","type":"missing"}])"));

    const Json schema = m::model_json_schema(*arguments);
    EXPECT_EQ(schema["properties"]["request"], Json::parse(R"({"$ref": "#/$defs/Query"})"));
    // A field of any type has no "type" in its schema, only the default and the title made from
    // its name.
    EXPECT_EQ(schema["properties"]["headers"], Json::parse(R"({"default": null, "title": "Headers"})"));
    EXPECT_EQ(schema["$defs"]["Query"]["required"], Json::array({"sql"}));
}

// The order of the properties matters: the tests below reach the resulting fields by index, so a
// property added in the middle shifts both the table and the indexes used after it.
const Json kTool = Json::parse(R"({
  "type": "object",
  "properties": {
    "to": {"type": "string", "description": "Recipient."},
    "count": {"type": "integer", "default": 5},
    "maybe": {"type": ["string", "null"]},
    "only_null": {"type": ["null"]},
    "untyped": {"anyOf": [{"type": "string"}, {"type": "integer"}]},
    "none": {"type": "null"},
    "tags": {"type": "array"},
    "grid": {"type": "array", "items": {"type": "array", "items": {"type": "integer"}}},
    "people": {"type": "array", "items": {"type": "object", "properties": {"name": {"type": "string"}}, "required": ["name"]}},
    "blobs": {"type": "array", "items": {"type": "object"}},
    "loose": {"type": "array", "items": {"properties": {"x": {}}}},
    "address": {"properties": {"zip_code": {"properties": {"digits": {"type": "string"}}}}},
    "userInfo": {"type": "object", "properties": {}},
    "meta": {"type": ["object", "null"], "properties": {"a": {"type": "string"}}}
  },
  "required": ["to", "maybe", "address"]
})");

TEST(RuntimeModel, FromJsonSchemaTypesEachProperty) {
    const auto model = m::model_from_json_schema("Send_MailRequest", kTool);
    // One row for each property of kTool, in the same order. A member outside "required" is
    // wrapped in Optional. An object with "properties" becomes a model named after its parent,
    // even when they are empty (userInfo) or "type" is absent (address); without them it is a
    // dictionary (blobs). List items with "properties" but no "type" read as text (loose), and a
    // type list with "object" gives a dictionary (meta).
    const struct {
        const char* field;
        const char* type;
        bool required;
    } expected[] = {
        {"to", "str", true},
        {"count", "Optional[int]", false},
        {"maybe", "str", true},
        {"only_null", "Optional[str]", false},
        {"untyped", "Optional[str]", false},
        {"none", "Optional[NoneType]", false},
        {"tags", "Optional[List[str]]", false},
        {"grid", "Optional[List[List[int]]]", false},
        {"people", "Optional[List[Send_MailRequest_PeopleItem]]", false},
        {"blobs", "Optional[List[Dict[str, Any]]]", false},
        {"loose", "Optional[List[str]]", false},
        {"address", "Send_MailRequest_Address", true},
        {"userInfo", "Optional[Send_MailRequest_Userinfo]", false},
        {"meta", "Optional[Dict[str, Any]]", false},
    };
    // Fatal, since the loop and the lines after it index fields by position.
    ASSERT_EQ(model->fields.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& field = model->fields[i];
        EXPECT_EQ(field.name, expected[i].field);
        // Types are compared by their text, which also pins the generated model names: "userInfo"
        // under Send_MailRequest gives Send_MailRequest_Userinfo.
        EXPECT_EQ(m::type_text(*field.type), expected[i].type) << field.name;
        EXPECT_EQ(field.required, expected[i].required) << field.name;
    }
    EXPECT_EQ(model->fields[0].description, "Recipient.");
    EXPECT_EQ(model->fields[1].default_value, 5);
    // Counting from 0, index 11 is address. Its own schema has no "required" list, so zip_code is
    // optional, and its model name extends the parent's by one more part.
    const auto& address = *model->fields[11].type->model;
    EXPECT_EQ(m::type_text(*address.fields[0].type), "Optional[Send_MailRequest_Address_Zip_Code]");
}

TEST(RuntimeModel, FromJsonSchemaValidatesCalls) {
    const auto model = m::model_from_json_schema("Send_MailRequest", kTool);
    // Sends the three required members, one optional list and one unknown key. An empty address is
    // valid because its only member is optional, and it reads back with zip_code null.
    const auto call = m::DynamicModel::parse(
        model, Json::parse(R"({"to": "a@b.c", "maybe": "m", "address": {}, "people": [{"name": "x"}], "extra": 1})"));
    EXPECT_EQ(call["count"], 5) << "the schema default fills an omitted member";
    EXPECT_EQ(call["people"], Json::parse(R"([{"name": "x"}])"));
    EXPECT_FALSE(call.values().contains("extra"));
    EXPECT_EQ(call["address"], Json::parse(R"({"zip_code": null})"));

    // A required member typed "string or null" still refuses null.
    const auto errors = errors_of(model, Json::parse(R"({"to": 1, "maybe": null, "address": {}, "none": 3})"));
    // One parse reports all three faults, in the order of the schema's properties: a number for
    // the text "to", null for "maybe", and 3 for "none", which accepts nothing but null.
    ASSERT_EQ(errors.size(), 3U);
    EXPECT_EQ(errors[0]["loc"], Json::parse(R"(["body","to"])"));
    EXPECT_EQ(errors[1]["loc"], Json::parse(R"(["body","maybe"])"));
    EXPECT_EQ(errors[2]["loc"], Json::parse(R"(["body","none"])"));
    EXPECT_EQ(errors[2]["type"], "none_required");
}

TEST(RuntimeModel, FromJsonSchemaRefusesUnreadableSchemas) {
    // Each entry breaks one expectation: a property that is not an object, a "type" that is a
    // filled object, "properties" as a list, "required" as a number, and a schema that is itself a
    // list. The refusal comes while the model is made, before any call is parsed.
    const char* bad[] = {
        R"({"properties": {"a": 5}})",
        R"({"properties": {"a": {"type": {"x": 1}}}})",
        R"({"properties": [], "required": []})",
        R"({"properties": {"a": {}}, "required": 3})",
        R"([])",
    };
    for (const char* schema : bad) {
        EXPECT_THROW(m::model_from_json_schema("ToolRequest", Json::parse(schema)), std::invalid_argument) << schema;
    }
    // An empty "type" object reads as text.
    EXPECT_EQ(m::type_text(*m::model_from_json_schema("T", Json::parse(R"({"properties": {"a": {"type": {}}},
        "required": ["a"]})"))->fields[0].type), "str");
}

}  // namespace
}  // namespace vesk_server_plugins::handler
