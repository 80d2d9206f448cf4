#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "mcp_test_host.hpp"
#include "vesk_server_plugins/handler/mcp/tool_eligibility.hpp"

using mcp_fixture::McpTestHost;
using vesk_core::Json;
namespace mcp = vesk_server_plugins::handler::mcp;
namespace model = vesk_server_plugins::handler::model;

namespace {

// Every "$ref" of a schema, resolved inside the same schema.
void expect_refs_resolve(const Json& root, const std::string& tool) {
    std::function<void(const Json&)> walk = [&](const Json& node) {
        if (node.is_object()) {
            if (auto ref = node.find("$ref"); ref != node.end()) {
                const auto& text = ref->get_ref<const std::string&>();
                ASSERT_EQ(text.rfind("#/", 0), 0u) << tool << ": " << text;
                EXPECT_TRUE(root.contains(Json::json_pointer(text.substr(1)))) << tool << ": " << text;
            }
            for (const auto& [key, value] : node.items()) walk(value);
        } else if (node.is_array()) {
            for (const auto& value : node) walk(value);
        }
    };
    walk(root);
}

Json tool_named(const Json& tools, const std::string& name) {
    for (const auto& tool : tools) {
        if (tool.at("name") == name) return tool;
    }
    ADD_FAILURE() << "no tool " << name;
    return Json::object();
}

TEST(ToolRegistration, EligibleRoutesBecomeToolsNamedAfterPluginAndHandler) {
    McpTestHost host;
    EXPECT_EQ(host.server()->name(), "vesk_fixture");
    // Not: the integration routes, a required file (store), a required file in a nested
    // model (sealed), the exclude_from_mcp mark (hidden).
    EXPECT_EQ(host.server()->tool_names(),
              (std::vector<std::string>{"fixture_echo", "fixture_upload", "fixture_public_info", "fixture_redirect",
                                        "fixture_stream", "fixture_created", "fixture_pair", "fixture_fail",
                                        "fixture_background", "fixture_lookup"}));
    const auto tools = host.tools();
    EXPECT_EQ(tool_named(tools, "fixture_echo").at("description"), "Gives the message back.");
    EXPECT_FALSE(tool_named(tools, "fixture_public_info").contains("description"));
    for (const auto& tool : tools) expect_refs_resolve(tool.at("inputSchema"), tool.at("name"));
    // Only the MCP endpoint: no HTTP route of the plug-in, nothing below the base prefix.
    for (const auto& endpoint : host.app.endpoints()) EXPECT_EQ(endpoint.path_template, "/fixture/mcp");
}

TEST(ToolRegistration, InputSchemaShowsShownParametersOnly) {
    McpTestHost host;
    const auto tools = host.tools();
    const auto echo = tool_named(tools, "fixture_echo").at("inputSchema");
    EXPECT_EQ(echo.at("type"), "object");
    EXPECT_EQ(echo.at("title"), "echoArguments");
    EXPECT_EQ(echo.at("required"), Json::array({"request"}));
    EXPECT_EQ(echo.at("properties").size(), 1u);  // the headers record is hidden
    EXPECT_EQ(echo.at("properties").at("request").at("$ref"), "#/$defs/EchoRequest");
    const auto& request = echo.at("$defs").at("EchoRequest");
    std::vector<std::string> names;
    for (const auto& [name, _] : request.at("properties").items()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"response_fields", "message", "repeat"}));
    EXPECT_EQ(request.at("required"), Json::array({"message"}));

    const auto background = tool_named(tools, "fixture_background").at("inputSchema");
    EXPECT_EQ(background.at("properties").size(), 1u);  // background tasks are hidden
    EXPECT_TRUE(tool_named(tools, "fixture_public_info").at("inputSchema").at("properties").empty());

    const auto lookup = tool_named(tools, "fixture_lookup").at("inputSchema");
    EXPECT_EQ(lookup.at("properties").at("item_id").at("type"), "string");
    EXPECT_EQ(lookup.at("required"), Json::array({"item_id"}));
}

TEST(ToolRegistration, OptionalFileFieldsAreDroppedByKindAndEveryOtherFieldStays) {
    McpTestHost host;
    const auto upload = tool_named(host.tools(), "fixture_upload").at("inputSchema");
    EXPECT_EQ(upload.at("properties").at("request").at("$ref"), "#/$defs/UploadRequestMcpFiltered");
    const auto& filtered = upload.at("$defs").at("UploadRequestMcpFiltered");
    std::vector<std::string> names;
    for (const auto& [name, _] : filtered.at("properties").items()) names.push_back(name);
    // The enumeration from a "mimetypes" namespace and the free-form object stay; only
    // the file and the list of files go. The nested model keeps its own optional file.
    EXPECT_EQ(names, (std::vector<std::string>{"response_fields", "name", "mime_type", "cover", "properties"}));
    EXPECT_EQ(filtered.at("properties").at("name").at("description"), "The file's name.");
    EXPECT_TRUE(upload.at("$defs").at("Attachment").at("properties").contains("content"));
}

struct KindCase {
    const char* name;
    model::TypeRef type;
    bool unsupported;
};

TEST(ToolEligibility, FieldsAreJudgedByTheKindOfTheirType) {
    const auto file = model::file_type("InputFile", "vesk_server_plugins.handler.input.InputFile");
    const auto enumeration = std::make_shared<model::EnumInfo>();
    enumeration->name = "MimeTypes";
    enumeration->qualified_name = "vesk_server_plugins.common.mimetypes.MimeTypes";
    enumeration->values = {"application/pdf"};
    const KindCase cases[] = {
        {"file", file, true},
        {"optional file", model::optional_of(file), true},
        {"list of files", model::list_of(file), true},
        {"optional list of files", model::optional_of(model::list_of(file)), true},
        {"union of text and file", model::union_of({model::string_type(), file}), true},
        {"map of files", model::dict_of(file), true},
        {"text", model::string_type(), false},
        {"free-form object", model::object_type(), false},
        {"map of any", model::dict_of(model::any_type()), false},
        {"optional enumeration from a types module", model::optional_of(model::enum_type(enumeration)), false},
        {"list of optional integers", model::list_of(model::optional_of(model::integer_type())), false},
    };
    for (const auto& c : cases) EXPECT_EQ(mcp::is_unsupported_field_type(*c.type), c.unsupported) << c.name;
}

TEST(ToolEligibility, RequiredFilesAnywhereReachableMakeTheModelIneligible) {
    const auto file = model::file_type("InputFile", "x.InputFile");
    const auto needs_file = model::make_model("NeedsFile", {model::make_field("blob", file)});
    const auto may_have_file = model::make_model("MayHaveFile", {model::make_field("blob", file, Json(nullptr))});
    const auto wrap = [](model::TypeRef type, bool required) {
        return model::make_model("Outer", {required ? model::make_field("inner", std::move(type))
                                                    : model::make_field("inner", std::move(type), Json(nullptr))});
    };
    EXPECT_TRUE(mcp::model_requires_unsupported_field(*needs_file));
    EXPECT_FALSE(mcp::model_requires_unsupported_field(*may_have_file));
    // An optional nested model that requires a file still does.
    EXPECT_TRUE(mcp::model_requires_unsupported_field(*wrap(model::optional_of(model::model_type(needs_file)), false)));
    EXPECT_TRUE(mcp::model_requires_unsupported_field(*wrap(model::list_of(model::model_type(needs_file)), true)));
    EXPECT_FALSE(mcp::model_requires_unsupported_field(*wrap(model::model_type(may_have_file), true)));
    // A required optional file (no default) is required.
    const auto nullable_required = model::make_model("R", {model::make_field("blob", model::optional_of(file))});
    EXPECT_TRUE(mcp::model_requires_unsupported_field(*nullable_required));
}

TEST(ToolEligibility, FilteredModelKeepsTheRestInOrderAndAnUnchangedModelIsItself) {
    const auto file = model::file_type("InputFile", "x.InputFile");
    const auto source = model::make_model(
        "CreateDraftRequest", {model::make_field("to", model::string_type(), std::optional<std::string>("Recipient")),
                               model::make_field("attachment", model::optional_of(file), Json(nullptr)),
                               model::make_field("subject", model::string_type(), Json("none"), std::optional<std::string>("Subject"))});
    const auto filtered = mcp::filter_model_for_mcp(source);
    EXPECT_EQ(filtered->name, "CreateDraftRequestMcpFiltered");
    ASSERT_EQ(filtered->fields.size(), 2u);
    EXPECT_EQ(filtered->fields[0].name, "to");
    EXPECT_EQ(filtered->fields[1].name, "subject");
    EXPECT_EQ(filtered->fields[1].default_value, "none");
    EXPECT_EQ(filtered->fields[1].description, "Subject");
    const auto plain = model::make_model("Plain", {model::make_field("to", model::string_type())});
    EXPECT_EQ(mcp::filter_model_for_mcp(plain), plain);
}

TEST(ToolRegistration, PathSegmentsAreJudgedAfterTheirSlashes) {
    const std::pair<const char*, const char*> cases[] = {
        {"/integrations", "integrations"}, {"/integrations/{user_identifier}", "integrations"},
        {"//integration-exists//", "integration-exists"}, {"/admin/revoke_integrations", "admin"},
        {"/", ""}, {"", ""}, {"query", "query"},
    };
    for (const auto& [path, segment] : cases) EXPECT_EQ(mcp::first_path_segment(path), segment) << path;
}

}  // namespace
