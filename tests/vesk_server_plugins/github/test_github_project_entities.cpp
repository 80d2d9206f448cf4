// Projects V2 records: presence rules and defaults, items read from GitHub's nodes, the
// dictionary form that the cache holds read back exactly, and the entries that reading
// back logs and drops.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <sstream>

#include "vesk_core/log/log.hpp"
#include "vesk_server_plugins/github/entities/project.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"

namespace github_project_entities_test {
namespace {

using vesk_core::Json;
namespace ent = vesk_server_plugins::github::entities;
namespace gql = vesk_server_plugins::github::gql;
using vesk_server_plugins::github::http::GithubAnswerError;
using vesk_server_plugins::github::http::read_answer;
using vesk_server_plugins::handler::model::model_to_json;

// The root logger (the item's own warnings) and the date reader's logger.
class ItemLogCapture {
public:
    ItemLogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)) {
        for (auto* logger : loggers()) logger->sinks().push_back(sink_);
    }
    ~ItemLogCapture() {
        for (auto* logger : loggers()) {
            auto& sinks = logger->sinks();
            sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
        }
    }
    std::string text() const { return text_.str(); }

private:
    static std::vector<spdlog::logger*> loggers() {
        return {&vesk_core::log::root(), vesk_core::log::get("github.helper.common").get()};
    }
    std::ostringstream text_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// The content's dictionary form, all nine members, from the ones given.
Json content_json(Json given) {
    Json out{{"title", ""},        {"body", nullptr},      {"number", nullptr},
             {"state", nullptr},   {"url", nullptr},       {"labels", Json::array()},
             {"assignees", Json::array()}, {"milestone", nullptr}, {"repository", nullptr}};
    for (const auto& [key, value] : given.items()) out[key] = value;
    return out;
}

Json item_map() {
    return Json{{"id", "PVTI_1"},   {"type", "ISSUE"},       {"title", "t"},
                {"status", ""},     {"content", Json{{"title", "t"}}}, {"field_values", Json::array()},
                {"created_at", "2024-03-01T10:00:00Z"}, {"updated_at", "2024-03-02T10:00:00Z"}};
}

TEST(GithubProjectRecords, PresenceRulesAndDefaults) {
    const auto content = read_answer<ent::Content>(Json{{"title", ""}, {"unknown", 1}});
    EXPECT_EQ(model_to_json(content), content_json(Json::object()));
    // Each record has lists of its own.
    auto other = read_answer<ent::Content>(Json{{"title", ""}});
    other.labels.push_back("bug");
    EXPECT_TRUE(content.labels.empty());

    struct Refused {
        const char* name;
        Json input;
    };
    for (const auto& c : std::vector<Refused>{{"no title", Json::object()},
                                              {"null title", Json{{"title", nullptr}}},
                                              {"null labels", Json{{"title", "t"}, {"labels", nullptr}}},
                                              {"null assignees", Json{{"title", "t"}, {"assignees", nullptr}}}}) {
        EXPECT_THROW(read_answer<ent::Content>(c.input), GithubAnswerError) << c.name;
    }

    // Every one of the item's eight keys is required; an empty list and status are not refused.
    EXPECT_NO_THROW(read_answer<ent::ProjectItem>(item_map()));
    const Json full = item_map();
    for (const auto& [key, value] : full.items()) {
        Json input = full;
        input.erase(key);
        EXPECT_THROW(read_answer<ent::ProjectItem>(input), GithubAnswerError) << key;
    }
    // Times stay GitHub's text.
    EXPECT_EQ(read_answer<ent::ProjectItem>(item_map()).model_dump()["created_at"], "2024-03-01T10:00:00Z");

    const auto project = ent::Project::from_dict(Json{{"number", 3}, {"title", "Road"}, {"owner", "acme"}, {"x", 1}});
    EXPECT_EQ(model_to_json(project), (Json{{"number", 3}, {"title", "Road"}, {"description", nullptr},
                                            {"resource_path", nullptr}, {"closed", false}, {"owner", "acme"},
                                            {"creator", nullptr}, {"public", false}}));
    EXPECT_THROW(ent::Project::from_dict(Json{{"number", 3}, {"title", "Road"}}), GithubAnswerError);
    EXPECT_EQ(model_to_json(read_answer<ent::ProjectListMeta>(Json::object())),
              (Json{{"total_count", 0}, {"start_cursor", nullptr}, {"end_cursor", nullptr}, {"error", nullptr}}));

    // The published schema describes each field value as the general record.
    const Json& schema = vesk_server_plugins::handler::model::json_schema<ent::ProjectItem>();
    EXPECT_NE(schema["properties"]["field_values"]["items"].dump().find("GQLProjectItemFieldValue"), std::string::npos)
        << schema.dump();
    EXPECT_EQ(schema["properties"]["status"]["description"], "Status of the project item");
}

Json field(const char* name, Json value) {
    value["field"] = Json{{"name", name}};
    return value;
}

Json board_node() {
    return Json{
        {"id", "PVTI_1"},
        {"type", "ISSUE"},
        {"createdAt", "2024-03-01T10:00:00Z"},
        {"updatedAt", "2024-03-02T10:00:00Z"},
        {"fieldValues",
         Json{{"nodes", Json::array({
                            field("Title", Json{{"text", "Fix login"}}),
                            field("Status", Json{{"name", "In progress"}, {"optionId", "opt1"}}),
                            field("status", Json{{"name", "Done"}, {"optionId", "opt2"}}),  // other case: no status
                            Json::object(),                                                  // dropped
                            Json{{"text", "no field name"}},                                 // dropped
                            field("Iteration", Json::object()),                              // other kind: dropped
                            field("Due", Json{{"date", "2024-03-15"}}),
                            field("Start", Json{{"date", nullptr}}),
                            field("Points", Json{{"number", 3}}),
                            field("Title", Json{{"text", "Fix login for good"}}),  // a later one wins
                        })}}},
        {"content",
         Json{{"title", "Login fails"},
              {"number", 42},
              {"issueState", ""},
              {"prState", "OPEN"},
              {"url", "https://github.com/acme/api/pull/42"},
              {"labels", Json{{"nodes", Json::array({Json{{"name", "bug"}}})}}},
              {"assignees", Json{{"nodes", Json::array({Json{{"login", "octocat"}}})}}},
              {"milestone", Json::object()},
              {"repository", Json{{"name", "api"}}}}},
    };
}

TEST(GithubProjectItems, ReadFromGithubsNode) {
    const auto item = ent::ProjectItem::from_github(board_node());
    EXPECT_EQ(item.title, "Fix login for good");
    EXPECT_EQ(item.status, "In progress");
    EXPECT_EQ(item.created_at, "2024-03-01T10:00:00Z");
    ASSERT_EQ(item.field_values.size(), 7u);
    const auto& select = std::get<gql::GQLProjectItemFieldSingleSelectValue>(item.field_values[1].record);
    EXPECT_EQ(select.name, "Status");  // "Title" and "Status" stay among the values
    EXPECT_EQ(select.option_id, "opt1");
    EXPECT_EQ(std::get<gql::GQLProjectItemFieldTextValue>(item.field_values[6].record).value, "Fix login for good");
    const auto& due = std::get<gql::GQLProjectItemFieldDateValue>(item.field_values[3].record);
    EXPECT_EQ(due.value->to_string(), "2024-03-15T00:00:00");  // a calendar date: midnight, no zone
    EXPECT_FALSE(std::get<gql::GQLProjectItemFieldDateValue>(item.field_values[4].record).value);
    EXPECT_EQ(std::get<gql::GQLProjectItemFieldNumberValue>(item.field_values[5].record).value, 3.0);

    // An empty "issueState" takes "prState"; an empty milestone is none.
    EXPECT_EQ(model_to_json(item.content),
              content_json(Json{{"title", "Login fails"}, {"body", ""}, {"number", 42}, {"state", "OPEN"},
                                {"url", "https://github.com/acme/api/pull/42"}, {"labels", {"bug"}},
                                {"assignees", {"octocat"}}, {"repository", "api"}}));

    struct ContentCase {
        const char* name;
        Json node;
        Json expected;
    };
    const std::vector<ContentCase> contents = {
        {"null", nullptr, content_json(Json::object())},
        {"empty", Json::object(), content_json(Json::object())},
        {"draft", Json{{"title", "Idea"}, {"body", "b"}, {"assignees", Json{{"nodes", Json::array({Json{{"login", "a"}}})}}}},
         content_json(Json{{"title", "Idea"}, {"body", "b"}, {"assignees", {"a"}}})},
        {"issue", Json{{"title", "T"}, {"issueState", "CLOSED"}, {"prState", "OPEN"}, {"milestone", Json{{"title", "v1"}}}},
         content_json(Json{{"title", "T"}, {"body", ""}, {"state", "CLOSED"}, {"milestone", "v1"}})},
    };
    for (const auto& c : contents) EXPECT_EQ(model_to_json(ent::Content::from_github(c.node)), c.expected) << c.name;

    const auto bare = ent::ProjectItem::from_github(Json{{"id", "PVTI_2"}, {"fieldValues", Json{{"nodes", Json::array()}}}});
    EXPECT_TRUE(bare.field_values.empty());
    EXPECT_EQ(bare.title, "");
    EXPECT_EQ(bare.type, "");
    // A single select without its option id is a refusal, not a dropped entry.
    Json broken = board_node();
    broken["fieldValues"]["nodes"] = Json::array({field("Status", Json{{"name", "x"}, {"optionId", nullptr}})});
    EXPECT_THROW(ent::ProjectItem::from_github(broken), GithubAnswerError);
}

TEST(GithubProjectItems, TheDictionaryFormReadsBackExactly) {
    auto item = ent::ProjectItem::from_github(board_node());
    // A zone-aware date and a fraction of a second travel too.
    gql::GQLProjectItemFieldDateValue shipped;
    shipped.name = "Shipped";
    shipped.value = vesk_server_plugins::handler::model::DateTime::parse("2024-03-20T08:30:00.250+02:00");
    item.field_values.push_back(ent::ProjectItemField{shipped});
    const Json dumped = item.model_dump();
    EXPECT_EQ(dumped["field_values"][1],
              (Json{{"name", "Status"}, {"value", "In progress"}, {"field_type", "single_select"}, {"option_id", "opt1"}}));
    EXPECT_EQ(dumped["field_values"][3]["value"], "2024-03-15T00:00:00");
    EXPECT_EQ(dumped["field_values"][4]["value"], nullptr);
    EXPECT_EQ(dumped["field_values"][5]["value"], 3.0);
    EXPECT_EQ(dumped["field_values"][7]["value"], "2024-03-20T08:30:00.250000+02:00");
    EXPECT_EQ(dumped["content"]["labels"], Json::array({"bug"}));
    std::vector<std::string> keys;
    for (const auto& [key, value] : dumped.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "title", "status", "content", "field_values", "created_at",
                                              "updated_at"}));

    const auto read_back = ent::ProjectItem::from_dict(Json::parse(dumped.dump()));
    EXPECT_EQ(read_back, item);
    EXPECT_EQ(read_back.model_dump(), dumped);
}

TEST(GithubProjectItems, ReadingBackLogsAndDropsEntriesItCannotType) {
    Json input = item_map();
    input.erase("content");
    input["field_values"] = Json::array({
        Json{{"name", "Points"}, {"value", "12.5"}, {"field_type", "number"}},
        Json{{"name", "Size"}, {"value", "large"}, {"field_type", "number"}},
        Json{{"name", "Estimate"}, {"value", nullptr}, {"field_type", "number"}},
        Json{{"name", "Notes"}, {"value", "n"}},
        Json{{"name", "Sprint"}, {"value", "x"}, {"field_type", "iteration"}},
        Json{{"value", "no name"}, {"field_type", "text"}},
        nullptr,
        Json{{"name", "Due"}, {"value", "not a date"}, {"field_type", "date"}},
        Json{{"name", "Owner"}, {"value", "dev"}, {"field_type", "text"}},
    });
    const ItemLogCapture log;
    const auto item = ent::ProjectItem::from_dict(input);
    ASSERT_EQ(item.field_values.size(), 4u);
    EXPECT_EQ(std::get<gql::GQLProjectItemFieldNumberValue>(item.field_values[0].record).value, 12.5);
    EXPECT_FALSE(std::get<gql::GQLProjectItemFieldNumberValue>(item.field_values[1].record).value);
    EXPECT_FALSE(std::get<gql::GQLProjectItemFieldDateValue>(item.field_values[2].record).value);
    EXPECT_EQ(std::get<gql::GQLProjectItemFieldTextValue>(item.field_values[3].record).name, "Owner");
    EXPECT_EQ(model_to_json(item.content), content_json(Json{{"body", ""}}));  // no content: title and body empty
    const std::string text = log.text();
    EXPECT_NE(text.find("Failed to convert number value for field: Size. Value: large"), std::string::npos) << text;
    EXPECT_NE(text.find("Unsupported field type: None for field: Notes"), std::string::npos) << text;
    EXPECT_NE(text.find("Unsupported field type: iteration for field: Sprint"), std::string::npos) << text;
    EXPECT_NE(text.find("Unexpected date value: not a date"), std::string::npos) << text;
    EXPECT_EQ(text.find("Estimate"), std::string::npos) << text;  // a null number is no failure

    // Other refusals fail the whole item.
    Json no_option = item_map();
    no_option["field_values"] = Json::array({Json{{"name", "Status"}, {"value", "x"}, {"field_type", "single_select"}}});
    EXPECT_THROW(ent::ProjectItem::from_dict(no_option), GithubAnswerError);
    Json null_title = item_map();
    null_title["title"] = nullptr;
    EXPECT_THROW(ent::ProjectItem::from_dict(null_title), GithubAnswerError);
}

}  // namespace
}  // namespace github_project_entities_test
