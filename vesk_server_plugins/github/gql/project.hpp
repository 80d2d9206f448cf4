#pragma once
// Projects V2 fragments, the records a project node and a project-item node become
// (custom-field values typed by kind), and the organisation's project-list query with
// its response.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/gql/connection_selection.hpp"
#include "vesk_server_plugins/github/http/cursor_meta.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::gql {

using vesk_core::Json;
using handler::model::DateTime;

inline constexpr const char* PROJECT_FRAGMENT = R"(fragment ProjectFragment on ProjectV2 {
  id
  number
  title
  url
})";

#define VESK_GITHUB_PROJECT_ITEM_FIELDS                     \
    "  id\n"                                                \
    "  type\n"                                              \
    "  createdAt\n"                                         \
    "  updatedAt\n"                                         \
    "  fieldValues(first: 30) {\n"                          \
    "    nodes {\n"                                         \
    "      ... on ProjectV2ItemFieldSingleSelectValue {\n"  \
    "        name\n"                                        \
    "        optionId\n"                                    \
    "        field { ... on ProjectV2FieldCommon { name } }\n" \
    "      }\n"                                             \
    "      ... on ProjectV2ItemFieldTextValue {\n"          \
    "        text\n"                                        \
    "        field { ... on ProjectV2FieldCommon { name } }\n" \
    "      }\n"                                             \
    "      ... on ProjectV2ItemFieldDateValue {\n"          \
    "        date\n"                                        \
    "        field { ... on ProjectV2FieldCommon { name } }\n" \
    "      }\n"                                             \
    "      ... on ProjectV2ItemFieldNumberValue {\n"        \
    "        number\n"                                      \
    "        field { ... on ProjectV2FieldCommon { name } }\n" \
    "      }\n"                                             \
    "    }\n"                                               \
    "  }\n"

#define VESK_GITHUB_PROJECT_ITEM_CONTENT_BRANCH(TYPE, STATE_ALIAS) \
    "    ... on " TYPE " {\n"                                     \
    "      title\n"                                               \
    "      body\n"                                                \
    "      number\n"                                              \
    "      " STATE_ALIAS ": state\n"                              \
    "      url\n"                                                 \
    "      labels(first: 10) { nodes { name } }\n"                \
    "      assignees(first: 10) { nodes { login } }\n"            \
    "      milestone { title }\n"                                 \
    "      repository { name }\n"                                 \
    "    }\n"

// The item with its content (the draft issue, issue or pull request it stands for).
inline constexpr const char* PROJECT_ITEM_FRAGMENT =
    "fragment ProjectItemFragment on ProjectV2Item {\n" VESK_GITHUB_PROJECT_ITEM_FIELDS
    "  content {\n"
    "    ... on DraftIssue {\n"
    "      title\n"
    "      body\n"
    "      assignees(first: 10) { nodes { login } }\n"
    "    }\n" VESK_GITHUB_PROJECT_ITEM_CONTENT_BRANCH("Issue", "issueState")
        VESK_GITHUB_PROJECT_ITEM_CONTENT_BRANCH("PullRequest", "prState") "  }\n"
    "}";

// The same fragment name without the content.
inline constexpr const char* CONTENTLESS_PROJECT_ITEM_FRAGMENT =
    "fragment ProjectItemFragment on ProjectV2Item {\n" VESK_GITHUB_PROJECT_ITEM_FIELDS "}";

#undef VESK_GITHUB_PROJECT_ITEM_FIELDS
#undef VESK_GITHUB_PROJECT_ITEM_CONTENT_BRANCH

struct GQLProjectBasic {
    std::string id;
    std::int64_t number = 0;
    std::string title;
    std::string url;

    static constexpr const char* model_name = "GQLProjectBasic";
    static constexpr const char* model_description = "Basic project model.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&GQLProjectBasic::id, "id").description("The ID of the project"),
        handler::model::field(&GQLProjectBasic::number, "number").description("The number of the project"),
        handler::model::field(&GQLProjectBasic::title, "title").description("The title of the project"),
        handler::model::field(&GQLProjectBasic::url, "url").description("The URL of the project"));

    static Json mapping(Json data);
    // Create a GQLProjectBasic from a dictionary.
    static std::optional<GQLProjectBasic> from_dict(const Json& data);
    friend bool operator==(const GQLProjectBasic&, const GQLProjectBasic&) = default;
};

enum class FieldValueType { SINGLE_SELECT, TEXT, DATE, NUMBER };
constexpr auto describe_enum(FieldValueType) {
    return handler::model::enumeration<FieldValueType>(
        handler::model::value(FieldValueType::SINGLE_SELECT, "single_select"),
        handler::model::value(FieldValueType::TEXT, "text"), handler::model::value(FieldValueType::DATE, "date"),
        handler::model::value(FieldValueType::NUMBER, "number"));
}

// Project item field value model: the general form published in schemas; the four
// kinds below are what items hold.
struct GQLProjectItemFieldValue {
    std::string name;
    Json value = nullptr;
    FieldValueType field_type = FieldValueType::TEXT;

    static constexpr const char* model_name = "GQLProjectItemFieldValue";
    static constexpr const char* model_description = "Project item field value model.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&GQLProjectItemFieldValue::name, "name").description("The name of the field"),
        handler::model::field(&GQLProjectItemFieldValue::value, "value")
            .default_value(nullptr)
            .description("The value of the field"),
        handler::model::field(&GQLProjectItemFieldValue::field_type, "field_type").description("Type of field value"));
};

namespace detail {
// A kind's field_type holds its own tag only; the default is the tag.
template <const char* Tag>
constexpr auto only_tag = [](const std::string& text) {
    if (text != Tag) throw std::invalid_argument(std::string("Input should be '") + Tag + "'");
};
inline constexpr char kSingleSelect[] = "single_select";
inline constexpr char kText[] = "text";
inline constexpr char kDate[] = "date";
inline constexpr char kNumber[] = "number";
}  // namespace detail

#define VESK_GITHUB_FIELD_VALUE_KIND(NAME, VALUE_TYPE, TAG, DOC, TYPE_DOC, EXTRA_MEMBER, EXTRA_FIELD)              \
    struct NAME {                                                                                                  \
        static constexpr const char* FIELD_TYPE = detail::TAG;                                                    \
        std::string name;                                                                                          \
        std::optional<VALUE_TYPE> value;                                                                           \
        std::string field_type = FIELD_TYPE;                                                                       \
        EXTRA_MEMBER                                                                                               \
        static constexpr const char* model_name = #NAME;                                                           \
        static constexpr const char* model_description = DOC;                                                      \
        static constexpr auto fields = handler::model::fields(                                                     \
            handler::model::field(&NAME::name, "name").description("The name of the field"),                      \
            handler::model::field(&NAME::value, "value").description("The value of the field"),                    \
            handler::model::field(&NAME::field_type, "field_type")                                                 \
                .default_value(detail::TAG)                                                                        \
                .validator(detail::only_tag<detail::TAG>)                                                          \
                .description(TYPE_DOC) EXTRA_FIELD);                                                               \
        friend bool operator==(const NAME&, const NAME&) = default;                                                \
    };

#define VESK_GITHUB_COMMA ,
VESK_GITHUB_FIELD_VALUE_KIND(GQLProjectItemFieldSingleSelectValue, std::string, kSingleSelect,
                             "Single select field value.", "Single select field value", std::string option_id;,
                             VESK_GITHUB_COMMA handler::model::field(&GQLProjectItemFieldSingleSelectValue::option_id,
                                                                     "option_id")
                                 .description("The ID of the option"))
VESK_GITHUB_FIELD_VALUE_KIND(GQLProjectItemFieldTextValue, std::string, kText, "Text field value.", "Text field value", , )
VESK_GITHUB_FIELD_VALUE_KIND(GQLProjectItemFieldDateValue, DateTime, kDate, "Date field value.", "Date field value", , )
VESK_GITHUB_FIELD_VALUE_KIND(GQLProjectItemFieldNumberValue, double, kNumber, "Number field value.", "Number field value", , )
#undef VESK_GITHUB_COMMA
#undef VESK_GITHUB_FIELD_VALUE_KIND

// One custom-field value of an item, of one of the four kinds.
using ProjectItemFieldValue = std::variant<GQLProjectItemFieldSingleSelectValue, GQLProjectItemFieldTextValue,
                                           GQLProjectItemFieldDateValue, GQLProjectItemFieldNumberValue>;

struct GQLProjectItemBasic {
    std::string id;
    std::string type;
    DateTime created_at;
    DateTime updated_at;
    std::vector<ProjectItemFieldValue> field_values;

    static constexpr const char* model_name = "GQLProjectItemBasic";
    static constexpr const char* model_description = "Basic project item model.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&GQLProjectItemBasic::id, "id").description("The ID of the project item"),
        handler::model::field(&GQLProjectItemBasic::type, "type").description("The type of the project item"),
        handler::model::field(&GQLProjectItemBasic::created_at, "created_at")
            .description("The date and time the project item was created"),
        handler::model::field(&GQLProjectItemBasic::updated_at, "updated_at")
            .description("The date and time the project item was updated"),
        handler::model::field(&GQLProjectItemBasic::field_values, "field_values")
            .description("The field values of the project item"));

    static Json mapping(Json data);
    // Create a GQLProjectItemBasic from a dictionary.
    static std::optional<GQLProjectItemBasic> from_dict(const Json& data);
    friend bool operator==(const GQLProjectItemBasic&, const GQLProjectItemBasic&) = default;
};

// The typed field values of an item node's "fieldValues" (kind by the key present:
// optionId, text, date, number; nodes without a field name or of other kinds skipped).
// Dates follow the strict date-time rule, failing as GitHub's answer of `record`.
Json map_field_values(const Json& item_node, const char* record);

// --- the organisation's project list ------------------------------------------------

// "{page_query}" stands where the page arguments go.
inline constexpr const char* GQL_PROJECT_LIST_QUERY =
    R"(query GetProjectList($org: String!, $query: String, $minPermissionLevel: ProjectV2PermissionLevel, $orderBy: ProjectV2Order) {
  organization(login: $org) {
    projectsV2(query: $query, minPermissionLevel: $minPermissionLevel, orderBy: $orderBy{page_query}) {
)" VESK_GITHUB_PAGE_INFO_SELECTION VESK_GITHUB_TOTAL_COUNT_SELECTION R"(      nodes {
        number
        title
        shortDescription
        resourcePath
        closed
        owner {
          ... on User {
            login
          }
          ... on Organization {
            login
          }
        }
        creator {
          login
        }
        public
      }
    }
  }
})";

// Build the projects list GraphQL query with pagination parameters.
std::string get_project_list_query(std::int64_t per_page, const std::optional<std::string>& cursor,
                                   std::optional<bool> from_last);

struct ProjectData {
    std::int64_t number = 0;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> resource_path;
    bool closed = false;
    std::string owner;
    std::optional<std::string> creator;
    bool public_ = false;

    static constexpr const char* model_name = "ProjectData";
    static constexpr const char* model_description = "Project data model for formatted project responses.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&ProjectData::number, "number").description("The number of the project"),
        handler::model::field(&ProjectData::title, "title").description("The title of the project"),
        handler::model::field(&ProjectData::description, "description").description("Project description"),
        handler::model::field(&ProjectData::resource_path, "resource_path").description("Resource path"),
        handler::model::field(&ProjectData::closed, "closed")
            .default_value(false)
            .description("Whether the project is closed"),
        handler::model::field(&ProjectData::owner, "owner").default_value("").description("Project owner"),
        handler::model::field(&ProjectData::creator, "creator").description("Creator username"),
        handler::model::field(&ProjectData::public_, "public")
            .default_value(false)
            .description("Whether the project is public"));
    friend bool operator==(const ProjectData&, const ProjectData&) = default;
};

struct GQLProjectListResponse {
    std::vector<ProjectData> data;
    http::GithubApiCursorMeta meta;

    static constexpr const char* model_name = "GQLProjectListResponse";
    static constexpr const char* model_description = "Response model for project list queries.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&GQLProjectListResponse::data, "data")
            .default_factory([] { return std::vector<ProjectData>{}; })
            .description("List of formatted projects"),
        handler::model::field(&GQLProjectListResponse::meta, "meta")
            .default_factory([] { return http::GithubApiCursorMeta{}; })
            .description("Response metadata"));

    // Always a response: the empty list and the zero meta when nothing is there.
    static GQLProjectListResponse from_dict(const Json& data, std::int64_t cursor_item_per_page);
};

}  // namespace vesk_server_plugins::github::gql
