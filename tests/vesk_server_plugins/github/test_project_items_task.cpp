// The items of a Projects V2 board: the filters by "type", their apply rules, the
// summary, the request processing with its page meta, the board load and the task.
#include <gtest/gtest.h>

#include "commit_tasks_fixture.hpp"
#include "fakes/callback_receiver.hpp"
#include "support/child_processes.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/tasks/get_list_project_items_task.hpp"

namespace github_project_items_test {

using namespace std::chrono_literals;
using vesk_core::Json;
using Fake = vesk_test::FakeGithubPullCommits;
namespace items_task = vesk_server_plugins::github::tasks::get_list_project_items_task;
using vesk_server_plugins::github::entities::ProjectItem;

// Wraps the filters in a whole parameter record and parses that, so each filter goes through the
// record's own validation and a refusal carries the path through custom_fields_filter and the
// filter's index.
items_task::GetItemsFromProjectParameter with_filters(Json filters) {
    return items_task::GetItemsFromProjectParameter::from_json(Json{{"custom_fields_filter", std::move(filters)}});
}

// Parses a single filter as a one-element list. The result is returned by value because the
// parameter record it is read from is a temporary that ends with this statement. A refused filter
// throws before at(0) is reached.
items_task::CustomFieldFilter filter(Json object) { return with_filters(Json::array({std::move(object)})).custom_fields_filter->at(0); }

// Builds the item from a fake board node through from_github, as a loaded one would be. The id is
// "I" for every item made here, so tests that tell items apart do it by status or fields.
ProjectItem item(std::vector<Json> fields, const std::string& status = "Done") {
    return ProjectItem::from_github(Fake::board_item("I", status, std::move(fields)));
}

// Parsing checks the tag, the presence of members and their JSON types, but not their sense: the
// "soon" date, the empty field name and the range from 9 down to 1 are all accepted here.
TEST(ProjectFilterRecords, AreChosenByTypeAndRefusedAtTheirPlace) {
    const auto parsed = with_filters(Json::parse(R"([
        {"type": "string_list", "field_name": "Status"},
        {"type": "number", "field_name": "Points", "value": 3, "values": [1]},
        {"type": "number_list", "field_name": "Points", "values": [1, 2]},
        {"type": "string", "field_name": "", "value": "x", "ignore_case": null},
        {"type": "date_range", "field_name": "Due", "from_date": "soon"},
        {"type": "number_range", "field_name": "Points", "from_value": 9, "to_value": 1}])"));
    const auto& filters = *parsed.custom_fields_filter;
    // std::get throws when the variant holds another alternative, so this line also proves that
    // "type" chose the right filter.
    const auto& list = std::get<items_task::StringListFilter>(filters[0].root);
    EXPECT_TRUE(list.values.empty());
    // An absent ignore_case becomes true, while the explicit null in the fourth filter stays
    // empty; the two inputs must not be merged.
    EXPECT_EQ(list.ignore_case, true);
    EXPECT_EQ(std::get<items_task::NumberFilter>(filters[1].root).value, 3.0);
    EXPECT_EQ(std::get<items_task::NumberListFilter>(filters[2].root).values, (std::vector<double>{1.0, 2.0}));
    EXPECT_FALSE(std::get<items_task::StringFilter>(filters[3].root).ignore_case.has_value());
    EXPECT_EQ(filters[4].field_name(), "Due");

    // The dump carries every member, "type" as its tag; rebuilt it is equal.
    const Json dumped = parsed.to_json();
    // This is the parameter's own type member, dumped with its underscore; the tag inside each
    // filter is plain "type".
    EXPECT_TRUE(dumped.contains("type_"));
    // The stray "values" given to the number filter was dropped on parsing, so it does not come
    // back in the dump.
    EXPECT_EQ(dumped["custom_fields_filter"][1], (Json{{"field_name", "Points"}, {"type", "number"}, {"value", 3.0}}));
    // The round trip goes through text, not just the Json object, so it covers what survives being
    // serialised and parsed again.
    EXPECT_EQ(items_task::GetItemsFromProjectParameter::from_json(Json::parse(dumped.dump())), parsed);

    // page and per_page are not the record's.
    const auto empty = items_task::GetItemsFromProjectParameter::from_json(Json{{"page", 2}, {"per_page", 5}});
    // Unknown keys are ignored rather than refused, which leaves a record equal to a default one.
    EXPECT_EQ(empty, items_task::GetItemsFromProjectParameter{});
    EXPECT_FALSE(empty.to_json().contains("page"));

    // Each row breaks one rule. Tags are case-sensitive ("String" is unknown), and nothing is
    // converted: "3" is not taken as a number, "yes" not as a bool, 20240101 not as a date text.
    const struct {
        const char* filter;
        const char* error_type;
    } refused[] = {
        {R"({"field_name": "Status"})", "union_tag_not_found"},
        {R"({"type": "String", "field_name": "Status", "value": "x"})", "union_tag_invalid"},
        {R"({"type": "string", "field_name": "Status"})", "missing"},
        {R"({"type": "number", "field_name": "P", "value": "3"})", "float_type"},
        {R"({"type": "number_list", "field_name": "P", "values": [1, "2"]})", "float_type"},
        {R"({"type": "string", "field_name": 5, "value": "x"})", "string_type"},
        {R"({"type": "string_list", "field_name": "S", "values": "open"})", "list_type"},
        {R"({"type": "string", "field_name": "S", "value": "x", "ignore_case": "yes"})", "bool_type"},
        {R"({"type": "date_range", "field_name": "D", "to_date": 20240101})", "string_type"},
    };
    for (const auto& c : refused) {
        try {
            // A valid filter goes first so that the bad one sits at index 1; an error that always
            // reported the first place would then be noticed below.
            with_filters(Json::array({Json::parse(R"({"type": "number", "field_name": "ok", "value": 1})"), Json::parse(c.filter)}));
            ADD_FAILURE() << "accepted " << c.filter;
        } catch (const vesk_core::RequestValidationError& error) {
            const Json& first = error.errors().at(0);
            EXPECT_EQ(first["type"], c.error_type) << c.filter << " " << error.errors().dump();
            // parameter -> custom_fields_filter -> 1 (the filter's place in the list)
            EXPECT_EQ(first["loc"][1], "custom_fields_filter") << c.filter;
            // The place is compared as a number, so the path must hold the index itself and not
            // its text.
            EXPECT_EQ(first["loc"][2], 1) << c.filter;
        }
    }
}

TEST(ProjectFilterApply, FollowsEachKindsRules) {
    // Points is 0 on purpose: a rule that took zero for a missing value would fail the cases
    // below. Note is a text field that holds a date, Word one that does not.
    const ProjectItem done = item({Fake::number_field("Points", 0), Fake::date_field("Due", "2024-01-31"),
                                   Fake::text_field("Note", "2024-03-05"), Fake::text_field("Word", "soon")});
    // Has neither custom fields nor a status text, to show what each kind does when there is
    // nothing to compare.
    const ProjectItem bare = item({}, "");
    // The status starts with "Done" but goes on, so a string filter for "done" must compare the
    // whole text to reject it.
    const ProjectItem negative = item({Fake::number_field("Points", -1)}, "Done later");
    // Field names match without regard to case. Without values, a string list keeps an item that
    // has a status, but a number list keeps only an item lacking the field. A range without bounds
    // keeps an item lacking the field; one with a bound rejects it, even when the bound is "". The
    // bound 2024-01-30T23:00:00-02:00 is 01:00 UTC on 31 January, an hour past the start of the
    // Due date, so the item stays.
    const struct {
        const char* filter;
        const ProjectItem* item;
        bool kept;
    } cases[] = {
        {R"({"type": "string", "field_name": "status", "value": "done"})", &done, true},
        {R"({"type": "string", "field_name": "Status", "value": "done", "ignore_case": false})", &done, false},
        {R"({"type": "string", "field_name": "Status", "value": "done"})", &negative, false},
        {R"({"type": "string", "field_name": "Status", "value": "done"})", &bare, false},
        {R"({"type": "string_list", "field_name": "Status", "values": ["", "ready"]})", &bare, true},
        {R"({"type": "string_list", "field_name": "Status", "values": ["ready", "DONE"]})", &done, true},
        {R"({"type": "string_list", "field_name": "Status"})", &done, true},
        {R"({"type": "number_list", "field_name": "Points"})", &done, false},
        {R"({"type": "number_list", "field_name": "Points"})", &bare, true},
        {R"({"type": "number", "field_name": "Points", "value": 0})", &done, true},
        {R"({"type": "number", "field_name": "Points", "value": 0})", &bare, false},
        {R"({"type": "number_range", "field_name": "Points", "from_value": 0})", &negative, false},
        {R"({"type": "number_range", "field_name": "Points", "from_value": 0})", &done, true},
        {R"({"type": "number_range", "field_name": "Points"})", &bare, true},
        {R"({"type": "date_range", "field_name": "Due", "to_date": "2024-01-31"})", &done, true},
        {R"({"type": "date_range", "field_name": "Due", "from_date": "2024-02-01"})", &done, false},
        // A zoned bound against a zone-less date: both read as instants, no crash.
        {R"({"type": "date_range", "field_name": "Due", "from_date": "2024-01-01T00:00:00Z"})", &done, true},
        {R"({"type": "date_range", "field_name": "Due", "to_date": "2024-01-30T23:00:00-02:00"})", &done, true},
        {R"({"type": "date_range", "field_name": "Note", "from_date": "2024-03-05", "to_date": "2024-03-05"})", &done, true},
        // A field text that is no date fails every range with a bound.
        {R"({"type": "date_range", "field_name": "Word", "to_date": "2999-01-01"})", &done, false},
        {R"({"type": "date_range", "field_name": "Word"})", &done, true},
        {R"({"type": "date_range", "field_name": "Due", "from_date": ""})", &bare, false},
    };
    for (const auto& c : cases) EXPECT_EQ(filter(Json::parse(c.filter)).apply(*c.item), c.kept) << c.filter;

    // A field that is present but of another kind throws instead of just failing the filter. The
    // kind is checked even when the filter has no bounds or values to compare, as three of these
    // rows show. A date field does not pass as a string, although a text field may pass as a date.
    const struct {
        const char* filter;
        const char* ending;
    } wrong_kind[] = {
        {R"({"type": "number", "field_name": "Status", "value": 1})", " is not a number"},
        {R"({"type": "number_range", "field_name": "Status"})", " is not a number"},
        {R"({"type": "number_list", "field_name": "Status", "values": [1]})", " is not a number list"},
        {R"({"type": "string_list", "field_name": "Due"})", " is not a string"},
        {R"({"type": "string", "field_name": "Points", "value": "0"})", " is not a string"},
        {R"({"type": "date_range", "field_name": "Points"})", " is not a date"},
    };
    for (const auto& c : wrong_kind) {
        try {
            filter(Json::parse(c.filter)).apply(done);
            ADD_FAILURE() << "applied " << c.filter;
        } catch (const vesk_core::ValueError& error) {
            const std::string text = error.what();
            // Only the start and the ending are fixed; the offending value stands between them.
            EXPECT_EQ(text.rfind("Field value ", 0), 0u) << text;
            EXPECT_TRUE(text.ends_with(c.ending)) << text;
        }
    }
}

// Values are counted by their formatted text, so numbers that format alike share one count.
TEST(ProjectSummaryCounts, FormatValuesAndOrderByCount) {
    std::vector<ProjectItem> items;
    // The expected counts fit a rule that writes a number as whole when it is less than 0.01 away:
    // 5.0, 5.004 and 4.996 all become "5". In doubles 2.01 - 2 falls just below 0.01 and 1.01 - 1
    // just above it, hence "2" but "1.01".
    for (const double points : {5.0, 5.004, 4.996, 2.01, 1.01, 2.5}) {
        items.push_back(item({Fake::number_field("Points", points), Fake::date_field("Due", "2024-03-05"),
                              Fake::text_field("title", "t"), Fake::text_field("Description", "d")},
                             points > 4 ? "Ready" : "Done"));
    }
    const Json summary = items_task::summarize_items(items).to_json();
    EXPECT_EQ(summary["total_items"], 6);
    Json fields = Json::object();
    std::vector<std::string> names;
    for (const auto& field : summary["summary_fields"]) {
        names.push_back(field["field_name"]);
        fields[field["field_name"].get<std::string>()] = field["summaries"];
    }
    // Description is left out of the summary although every item has it, while title is counted.
    EXPECT_EQ(names, (std::vector<std::string>{"Status", "Points", "Due", "title"}));
    // Compared as text so that the order is checked too: highest count first, and equal counts in
    // the order the values were first met, here 2.01, 1.01, 2.5.
    EXPECT_EQ(fields["Points"].dump(), R"({"5":3,"2":1,"1.01":1,"2.5":1})");
    EXPECT_EQ(fields["Status"].dump(), R"({"Ready":3,"Done":3})");
    EXPECT_EQ(fields["Due"].dump(), R"({"2024-03-05":6})");
    EXPECT_EQ(items_task::summarize_items({}).to_json(), (Json{{"total_items", 0}, {"summary_fields", Json::array()}}));
}

TEST(ProjectItemsProcessing, FiltersInOrderAndCutsPages) {
    std::vector<ProjectItem> items;
    // Even indexes give 125 items "READY" and odd ones 125 "Done"; the one added after the loop
    // has an empty status, which makes 251.
    for (int i = 0; i < 250; ++i) items.push_back(item({}, i % 2 ? "Done" : "READY"));
    items.push_back(item({}, ""));
    items_task::GetItemsFromProjectParameter parameter;
    parameter.status = "ready";
    // Captures parameter by reference, so each change of parameter.status below applies to the
    // next call. Index 0 of the result is the page, a pair of items and meta; std::get would throw
    // if a summary came back.
    const auto page = [&](std::int64_t number, std::int64_t per_page) {
        return std::get<0>(items_task::process_items_from_project_request(items, parameter, number, per_page));
    };
    // 125 matches at 100 a page make two pages, the second holding the remaining 25.
    EXPECT_EQ(page(2, 100).second,
              (Json{{"page", 2}, {"limit", 100}, {"total", 125}, {"total_page", 2}, {"has_next", false}, {"has_prev", true}}));
    EXPECT_EQ(page(2, 100).first.size(), 25u);
    // A page past the end is empty, not an error.
    EXPECT_TRUE(page(4, 100).first.empty());
    // Values below 1 never reach the division.
    EXPECT_EQ(page(0, 0).second["limit"], 30);
    EXPECT_EQ(page(-3, 10).second["page"], 1);
    parameter.status = "";
    // An empty status is a filter of its own and matches only the item without one; leaving status
    // unset is what turns the filter off.
    EXPECT_EQ(page(1, 10).second["total"], 1);
    parameter.status = "nothing";
    // With no match there are zero pages, yet page still reads 1 and has_prev stays false.
    EXPECT_EQ(page(1, 100).second,
              (Json{{"page", 1}, {"limit", 100}, {"total", 0}, {"total_page", 0}, {"has_next", false}, {"has_prev", false}}));

    // Text ranges on the items' own stamps: a date alone sorts before that day's times.
    items_task::GetItemsFromProjectParameter dated;
    dated.created_at_to = "2024-01-10";
    EXPECT_EQ(std::get<0>(items_task::process_items_from_project_request(items, dated, 1, 10)).second["total"], 0);
    dated.created_at_to = "2024-01-10T23:59:59Z";
    EXPECT_EQ(std::get<0>(items_task::process_items_from_project_request(items, dated, 1, 10)).second["total"], 251);

    vesk_test::CallbackReceiver receiver;
    items_task::GetItemsFromProjectParameter summarised;
    summarised.summarize = true;
    summarised.type_ = "issue";
    summarised.callback_urls = std::vector<std::string>{receiver.url("/summary")};
    // The page arguments do not limit a summary: it counts all 251 items although 10 per page is
    // asked for.
    const auto result = items_task::process_items_from_project_request(items, summarised, 1, 10);
    ASSERT_TRUE(std::holds_alternative<items_task::ProjectSummary>(result));
    // Waits for the delivery before at(0) reads it; the ASSERT ends the test here if nothing
    // arrived within ten seconds.
    ASSERT_TRUE(receiver.wait_for(1, 10s, "/summary"));
    const Json body = Json::parse(receiver.received("/summary").at(0).body);
    EXPECT_EQ(body["meta"], Json::object());
    EXPECT_EQ(body["data"]["total_items"], 251);
}

class ProjectBoard : public github_commit_tasks_test::CommitTasks {
protected:
    // Board and credential are fixed and only the cache key varies: a key used before is answered
    // from the cache, a new one makes the load ask GitHub.
    std::vector<ProjectItem> load(const std::string& key) {
        return items_task::get_items_from_project_process("acme", 7, *credential_,
                                                          vesk_server_plugins::github::http::GithubAddresses::from_config(*config_),
                                                          *cache_, key);
    }
    // Returns every GraphQL request recorded since the last clear_requests, whichever board it was
    // for.
    std::vector<vesk_test::RecordedRequest> board_calls() const { return github_.requests_to("/graphql"); }
};

TEST_F(ProjectBoard, LoadsEveryPageOnceAndCachesTheWholeBoard) {
    std::vector<Json> nodes;
    // 101 items are one more than fit in the first page, so the load has to follow the cursor to a
    // second request.
    for (int i = 0; i < 101; ++i) nodes.push_back(Fake::board_item("I" + std::to_string(i), "Done"));
    github_.pull_commits().add_board("acme", 7, nodes);
    github_.pull_commits().add_board("acme", 8, {});

    EXPECT_EQ(load("board").size(), 101u);
    const auto calls = board_calls();
    ASSERT_EQ(calls.size(), 2u);
    const Json first = Json::parse(calls[0].body);
    // The first request sends a null cursor; the second must send the text cursor it got from the
    // first page.
    EXPECT_EQ(first["variables"], (Json{{"org", "acme"}, {"number", 7}, {"cursor", nullptr}}));
    EXPECT_EQ(first["query"], items_task::project_items_query());
    EXPECT_TRUE(Json::parse(calls[1].body)["variables"]["cursor"].is_string());
    github_.clear_requests();
    // Same key again: the full board comes back, and the cleared request list stays empty, so it
    // came from the cache.
    EXPECT_EQ(load("board").size(), 101u);
    EXPECT_TRUE(board_calls().empty());

    // An empty board is cached as "[]" and answered from it.
    EXPECT_TRUE(items_task::get_items_from_project_process("acme", 8, *credential_,
                                                           vesk_server_plugins::github::http::GithubAddresses::from_config(*config_),
                                                           *cache_, "empty")
                    .empty());
    // The stored "[]" tells a board known to be empty from a key that was never filled.
    EXPECT_EQ(cache_->get("empty"), "[]");

    // A failure mid-board fails the load: nothing cached, nothing half-delivered.
    github_.pull_commits().fail_board_page("acme", 7, 1);
    // Needs a key not used before, since "board" would be answered from the cache and never meet
    // the failing page.
    EXPECT_ANY_THROW(load("fresh"));
    EXPECT_FALSE(cache_->get("fresh"));
}

TEST_F(ProjectBoard, TheTaskTakesTheHandOffOnceAndDeliversOrReportsTheFailure) {
    use_local_task_app();
    github_.pull_commits().add_board("acme", 7, {Fake::board_item("A", "Done"), Fake::board_item("B", "Ready")});
    vesk_test::CallbackReceiver receiver;
    items_task::GetItemsFromProjectParameter parameter;
    parameter.status = "done";

    // Without callback URLs the task only fills the cache.
    items_task::save_project_items_token(*cache_, *config_, "item-auth", token_);
    app_->apply(items_task::project_items_signature("acme", 7, "item-auth", "items", parameter, 1, 30));
    // The saved token is gone after the run, so each later run that needs it must be preceded by a
    // new save.
    EXPECT_FALSE(cache_->get("item-auth"));
    // Both items are cached although the status filter matches only one: the cache holds the
    // unfiltered board, and filters are applied when a result is delivered.
    EXPECT_EQ(Json::parse(*cache_->get("items")).size(), 2u);

    parameter.callback_urls = std::vector<std::string>{receiver.url("/page")};
    items_task::save_project_items_token(*cache_, *config_, "item-auth", token_);
    app_->apply(items_task::project_items_signature("acme", 7, "item-auth", "items", parameter, 1, 30));
    ASSERT_TRUE(receiver.wait_for(1, 10s, "/page"));
    const Json page = Json::parse(receiver.received("/page").at(0).body);
    ASSERT_EQ(page["data"].size(), 1u);
    EXPECT_EQ(page["data"][0]["id"], "A");
    EXPECT_EQ(page["meta"]["total"], 1);

    // The hand-off served one run: the next one fails and says so to its callers.
    parameter.callback_urls = std::vector<std::string>{receiver.url("/failed")};
    // Drops the cached board, so this run cannot be served from it and needs the token that the
    // previous run used up.
    cache_->delete_key("items");
    // The failure is both thrown to whoever applies the task and posted to the callback URL.
    EXPECT_ANY_THROW(app_->apply(items_task::project_items_signature("acme", 7, "item-auth", "items", parameter, 1, 30)));
    ASSERT_TRUE(receiver.wait_for(1, 10s, "/failed"));
    const Json failed = Json::parse(receiver.received("/failed").at(0).body);
    // A failed run posts the same shape as a page, with empty data, zero pages and one entry in
    // meta's errors, so a receiver can read both alike.
    EXPECT_EQ(failed["data"], Json::array());
    EXPECT_EQ(failed["meta"]["total_page"], 0);
    EXPECT_EQ(failed["meta"]["errors"].size(), 1u);
}

}  // namespace github_project_items_test
