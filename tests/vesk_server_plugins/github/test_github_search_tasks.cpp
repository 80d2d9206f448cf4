// The issue and pull-request searches on the task queue: parameter maps and keys, the
// fetch tasks against the fake GitHub with the sealed hand-off, both aggregations, the
// failure payload to the callbacks, in process through apply and on Redis with two
// `vesk worker` processes.
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/callback_receiver.hpp"
#include "fakes/github_server.hpp"
#include "support/child_processes.hpp"
#include "support/services_env.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/crypto/hash.hpp"
#include "vesk_core/tasks/make_task_app.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_message.hpp"
#include "vesk_server_plugins/common/sealed_hand_off.hpp"
#include "vesk_server_plugins/github/helper/token_digest.hpp"
#include "vesk_server_plugins/github/tasks/search_issues_task.hpp"
#include "vesk_server_plugins/github/tasks/search_pull_requests_task.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"
#include "support/redis_tasks.hpp"

namespace github_search_tasks_test {

using vesk_core::Json;
using namespace std::chrono_literals;
namespace issues = vesk_server_plugins::github::tasks::search_issues_task;
namespace pulls = vesk_server_plugins::github::tasks::search_pull_requests_task;
namespace search = vesk_server_plugins::github::tasks;
using Listings = vesk_test::FakeGithubListings;
using vesk_server_plugins::handler::model::DateTime;

// The parse result is dereferenced without a check, so pass only text that DateTime::parse
// accepts. A bare date carries no zone: "2024-01-01" ends up in the parameter map as "2024-01-01
// 00:00:00".
DateTime day(const char* text) { return *DateTime::parse(text); }

// Goes through the real parameter builder, so the tests that run the pull-request tasks send a map
// of the same shape as a caller's search.
Json all_states() {
    pulls::PullRequestSearchParameters given;
    given.state = pulls::PrState::ALL;
    return pulls::build_search_pull_request_parameters(given);
}

TEST(GithubSearchVocabulary, EnumerationsFieldsAndTaskNames) {
    // The whole list is compared, so both the set of core fields and their order are pinned;
    // adding or moving a field must be reflected here.
    EXPECT_EQ(issues::issue_fields_json({issues::CORE_FIELDS.begin(), issues::CORE_FIELDS.end()}),
              Json::parse(R"(["repository","number","title","creator","body","state","url","labels","milestone",
                  "comments","assignees","assignee","created_at","updated_at","project_details"])"));
    EXPECT_EQ(pulls::pull_request_fields_json({pulls::CORE_FIELDS.begin(), pulls::CORE_FIELDS.end()})[10], "assignees");
    EXPECT_EQ(pulls::pull_request_fields_json({pulls::CORE_FIELDS.begin(), pulls::CORE_FIELDS.end()})[11], "assignee");
    // The accepted text has a hyphen although the enumerator has an underscore. The underscore
    // spelling must give an empty result, not a near match.
    EXPECT_EQ(vesk_server_plugins::handler::model::enum_from_text<pulls::PrOrderBy>("long-running"), pulls::PrOrderBy::LONG_RUNNING);
    EXPECT_FALSE(vesk_server_plugins::handler::model::enum_from_text<pulls::PrOrderBy>("long_running"));
    // The task names are written out as literals instead of being compared with another constant,
    // so a changed name cannot slip through.
    EXPECT_EQ(issues::FETCH_REPO_ISSUES_DATA_TASK, "vesk_server_plugins.github.tasks.search_issues_task.fetch_repo_issues_data");
    EXPECT_EQ(pulls::PROCESS_REPO_PULL_REQUESTS_TASK,
              "vesk_server_plugins.github.tasks.search_pull_requests_task.process_repo_pull_requests");
}

// Follows one parameter map through its two later forms: the reduced map used for fetching, and
// the cache key, which hashes the text of that reduced map.
TEST(GithubSearchVocabulary, IssueParametersAndKeys) {
    issues::IssueSearchParameters given;
    given.since = day("2024-01-01");
    given.until = day("2024-01-31");
    given.state = issues::IssueState::OPEN;
    given.sort = issues::IssueOrderBy::UPDATED;
    given.direction = issues::Direction::DESC;
    given.labels = std::vector<std::string>{"docs"};
    given.milestone = 3;
    const Json parameters = issues::build_search_issue_parameters(given);
    // The reduction drops until and overwrites sort and direction where they stand: updated/desc
    // becomes created/asc, still between state and labels. Position matters because the dumped
    // text, spaces included, is what the key hashes.
    const Json fetch = issues::get_fetch_repo_parameters(parameters);
    const std::string text = R"({"since": "2024-01-01 00:00:00", "state": "open", "sort": "created", "direction": "asc", "labels": ["docs"], "milestone": 3})";
    EXPECT_EQ(vesk_server_plugins::utils::dumps(fetch), text);
    EXPECT_TRUE(parameters.contains("until"));  // the caller's map is untouched
    // 128 characters, the length of a SHA-512 digest in hex. The key carries it verbatim, while
    // the parameters enter only as a hash.
    const std::string digest(128, 'a');
    EXPECT_EQ(issues::create_search_issue_key(digest, "o/r", parameters),
              "github%3A%3Aissues:search_issue_repo_issue:" + digest + ":o/r:" + vesk_core::crypto::sha512_hex(text));

    // Only until, sort and direction leave the key alone.
    Json other = parameters;
    // Both edits vanish in the reduction, so two searches that differ only in their end date or
    // direction share one cached listing. The milestone edit further down survives it: 3 becoming
    // 4 changes the hashed text and so the key.
    other["until"] = "2025-01-01 00:00:00";
    other["direction"] = "asc";
    EXPECT_EQ(issues::create_search_issue_key(digest, "o/r", other), issues::create_search_issue_key(digest, "o/r", parameters));
    other["milestone"] = 4;
    EXPECT_NE(issues::create_search_issue_key(digest, "o/r", other), issues::create_search_issue_key(digest, "o/r", parameters));
    // A missing sort and direction are appended at the end.
    EXPECT_EQ(issues::get_fetch_repo_parameters(Json{{"state", "all"}}).dump(), R"({"state":"all","sort":"created","direction":"asc"})");

    issues::IssueSearchParameters zoned;
    zoned.since = *DateTime::parse("2024-01-01T00:00:00Z");
    zoned.labels = std::vector<std::string>{"\xc3\xa9t\xc3\xa9"};
    EXPECT_EQ(vesk_server_plugins::utils::dumps(issues::build_search_issue_parameters(zoned)),
              R"({"since": "2024-01-01 00:00:00+00:00", "labels": ["\u00e9t\u00e9"]})");
    // This key has no parameter hash: the project details of a repository are one entry per token
    // digest, shared by searches with different filters.
    EXPECT_EQ(issues::create_search_issue_project_details_key(digest, "o/r"),
              "github%3A%3Aissues:search_issue_repo_project_details:" + digest + ":o/r");

    // The copy that crossed the queue (JSON text) keys the same.
    const Json crossed = Json::parse(parameters.dump());
    // Holds only while parsing keeps the members in their written order. A reordered map would
    // dump to another text, and a worker would then look under a different key than the process
    // that queued the search.
    EXPECT_EQ(issues::create_search_issue_key(digest, "o/r", crossed), issues::create_search_issue_key(digest, "o/r", parameters));
}

// Pull requests reduce differently from issues: the default direction is desc, and the mere
// presence of merged, even as false, switches the sort from created to updated. The caller's own
// sort and direction are replaced, as popularity/asc shows.
TEST(GithubSearchVocabulary, PullRequestFetchParametersAndKeys) {
    EXPECT_EQ(pulls::get_fetch_repo_parameters(Json{{"state", "closed"}}).dump(), R"({"state":"closed","sort":"created","direction":"desc"})");
    EXPECT_EQ(pulls::get_fetch_repo_parameters(Json{{"state", "all"}, {"merged", false}}).dump(),
              R"({"state":"all","sort":"updated","direction":"desc"})");
    EXPECT_EQ(pulls::get_fetch_repo_parameters(Json{{"sort", "popularity"}, {"direction", "asc"}}).dump(),
              R"({"sort":"created","direction":"desc"})");
    const std::string digest(128, 'b');
    // A missing state is not filled in before hashing, so an empty map and an explicit "all" are
    // separate entries.
    EXPECT_NE(pulls::create_search_pull_request_key(digest, "o/r", Json::object()),
              pulls::create_search_pull_request_key(digest, "o/r", Json{{"state", "all"}}));
    // Author and the value of merged are left out of the fetch map, so both searches reduce to the
    // same updated/desc listing and share its entry. Those filters therefore have to be applied
    // after the cache, during aggregation.
    EXPECT_EQ(pulls::create_search_pull_request_key(digest, "o/r", Json{{"merged", true}, {"author", "x"}}),
              pulls::create_search_pull_request_key(digest, "o/r", Json{{"merged", false}}));
    EXPECT_EQ(pulls::create_search_pull_request_project_details_key(digest, "o/r"),
              "github%3A%3Apull_requests:" + digest + ":o/r");
}

// The argument order differs from issue_object, which takes the login before the creation time.
Json issue_at(const std::string& repo, int number, const std::string& created, const std::string& login = "octocat") {
    return Listings::issue_object(repo, number, login, created);
}

// Each result is a tuple of repository, items, project details and error. The two repositories
// here put the window's edges, the early stop, a pull request among the issues and a record that
// cannot be built into one aggregation.
TEST(GithubIssueAggregation, WindowEarlyStopPullRequestsSortAndSummaries) {
    Json first = Json::array({issue_at("o/a", 1, "2024-02-29T23:59:59Z"), issue_at("o/a", 2, "2024-03-01T00:00:00Z"),
                              issue_at("o/a", 3, "2024-03-10T00:00:00Z", "hubot"), issue_at("o/a", 4, "2024-03-31T23:59:59Z"),
                              issue_at("o/a", 5, "2024-04-01T00:00:00Z"), issue_at("o/a", 6, "2024-03-15T00:00:00Z")});
    // Marks issue 3 as a pull request. The object is empty, so it is the presence of the key that
    // excludes the item, not its content.
    first[2]["pull_request"] = Json::object();
    Json broken = issue_at("o/b", 7, "2024-03-05T00:00:00Z");
    // Issue 7 lies inside the window, but labels is among the requested fields and cannot be read
    // from null. Only that record is lost: 8 from the same repository is kept, and the failure
    // adds nothing to meta.errors.
    broken["labels"] = nullptr;
    // "o/b" brings both items and an error. The error is reported and the items still count; the
    // null error of "o/a" adds no entry.
    const Json results = Json::array({Json::array({"o/a", first, Json::object(), nullptr}),
                                      Json::array({"o/b", Json::array({broken, issue_at("o/b", 8, "2024-03-02T00:00:00Z")}), Json::object(), "boom"})});
    const Json fields = Json::array({"repository", "number", "creator", "labels", "created_at"});
    // The until bound covers its whole day: issue 4 at 23:59:59 on 31 March is kept although until
    // reads 00:00:00, and issue 5 at midnight on 1 April is outside. The sort asks for comments,
    // which is not a requested field; the expected 4, 8, 2 is newest first by created_at (31, 2
    // and 1 March), not the walk order 2, 4, 8.
    const Json parameters{{"since", "2024-03-01 00:00:00"}, {"until", "2024-03-31 00:00:00"}, {"sort", "comments"}, {"direction", "desc"}};
    const Json payload = issues::aggregate_issues(results, fields, parameters, false);
    std::vector<int> numbers;
    for (const auto& record : payload["data"]) numbers.push_back(record["number"].get<int>());
    // 1 before the window, 3 a pull request, 5 stops the walk (6 is never seen), 7 fails to build.
    EXPECT_EQ(numbers, (std::vector<int>{4, 8, 2}));
    EXPECT_EQ(payload["meta"]["total"], 3);
    EXPECT_EQ(payload["meta"]["errors"], Json::array({"boom"}));
    EXPECT_EQ(payload["meta"]["repositories"], Json::array({"o/a", "o/b"}));
    EXPECT_EQ(payload["meta"]["creator_summary"]["octocat"]["repositories"], Json::array({"o/a", "o/b"}));
    // Null means the field was not requested. The empty aggregation below shows the other case:
    // assignee is requested but nothing is found, so its summary is an empty object.
    EXPECT_TRUE(payload["meta"]["assignee_summary"].is_null());
    // Pins that data is written before meta, with meta directly after the closing bracket of the
    // data array. If either text were absent the two positions would differ and the check would
    // fail.
    EXPECT_EQ(payload.dump().find("\"meta\""), payload.dump().find("],\"meta\"") + 2);

    const Json empty = issues::aggregate_issues(Json::array(), Json::array({"assignee"}), Json::object(), true);
    EXPECT_EQ(empty, Json::parse(R"({"data":[],"meta":{"repositories":[],"total":0,"creator_summary":null,"assignee_summary":{},"errors":[]}})"));
    // A tuple of two elements is rejected outright, not skipped as an empty repository.
    EXPECT_THROW(issues::aggregate_issues(Json::array({Json::array({"o/a", Json::array()})}), fields, Json::object(), false),
                 std::invalid_argument);
}

TEST(GithubIssueAggregation, ExtractionAndSummariseCut) {
    Json issue = issue_at("o/a", 7, "2024-01-01T00:00:00Z");
    // The second label has no name and comes out as null, keeping its place in the list. An
    // unknown field such as "nope" also becomes null instead of being left out.
    issue["labels"] = Json::array({Json{{"name", "bug"}}, Json::object()});
    // Project details are looked up by the issue number written as text, "7" here, because JSON
    // object keys are strings.
    const Json details{{"7", Json{{"project_items", Json::array()}, {"projects", Json::array()}}}};
    EXPECT_EQ(issues::extract_issue_data(issue, "o/a", details, Json::array({"title", "url", "labels", "nope", "project_details"})),
              Json::parse(R"({"title":"Issue 7","url":"https://github.com/o/a/issues/7","labels":["bug",null],"nope":null,
                  "project_details":{"project_items":[],"projects":[]}})"));
    Json many = Json::array();
    // Days are padded to two digits, giving 2024-01-01 to 2024-01-12, so a higher number always
    // means a later issue.
    for (int i = 1; i <= 12; ++i) many.push_back(issue_at("o/a", i, "2024-01-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "T00:00:00Z"));
    const Json results = Json::array({Json::array({"o/a", many, Json::object(), nullptr})});
    const Json newest_first{{"sort", "created"}, {"direction", "desc"}};
    const Json payload = issues::aggregate_issues(results, Json::array({"number", "creator", "created_at"}), newest_first, true);
    // The summarise flag cuts the records to five after sorting, hence 12 comes first. The total
    // and the creator summary below still count all 12 issues.
    EXPECT_EQ(payload["data"].size(), 5u);
    EXPECT_EQ(payload["data"][0]["number"], 12);
    // Without the sort's field in the records every key is equal: the walk order stands.
    EXPECT_EQ(issues::aggregate_issues(results, Json::array({"number"}), newest_first, true)["data"][0]["number"], 1);
    EXPECT_EQ(payload["meta"]["total"], 12);
    EXPECT_EQ(payload["meta"]["creator_summary"]["octocat"]["total_items"], 12);
}

// The one date fills both date arguments of pull_object. The author is "OctoCat" in mixed case,
// which the lowercase author filter in the next test relies on.
Json pull_at(int number, const std::string& updated, std::optional<std::string> merged = std::nullopt) {
    return Listings::pull_object("o/a", number, "OctoCat", updated, updated, std::move(merged));
}

TEST(GithubPullRequestAggregation, ValidatorsMergedWalkAndExtraction) {
    Json labelled = pull_at(1, "2024-05-10T00:00:00Z");
    // The label is "ÄRGER" and the filter asks for "ärger", so matching has to fold case beyond
    // ASCII; an ASCII-only lowering would leave the first letter different.
    labelled["labels"] = Json::array({Json{{"name", "\xc3\x84RGER"}}});
    EXPECT_TRUE(pulls::is_pr_valid(labelled, Json{{"author", "octocat"}, {"labels", Json::array({"\xc3\xa4rger"})}}));
    // An empty label list is not the same as no label filter: it rejects the pull request.
    EXPECT_FALSE(pulls::is_pr_valid(labelled, Json{{"labels", Json::array()}}));
    Json no_draft = labelled;
    // With the draft member missing, the item counts as not a draft and passes the filter
    // draft=false.
    no_draft.erase("draft");
    EXPECT_TRUE(pulls::is_pr_valid(no_draft, Json{{"draft", false}}));
    // A date-only until includes the whole of that day: 23:59:59 on 31 May passes and the next
    // midnight does not.
    EXPECT_TRUE(pulls::is_pr_valid(pull_at(2, "2024-05-31T23:59:59Z"), Json{{"until", "2024-05-31"}}));
    EXPECT_FALSE(pulls::is_pr_valid(pull_at(2, "2024-06-01T00:00:00Z"), Json{{"until", "2024-05-31"}}));

    // Only 5 survives since=2024-05-01: 4 was never merged, 3 was merged on 30 April, and 2 was
    // last updated before the bound although merged after it. Pull request 1 would qualify by its
    // own dates but stands behind 2 and is never reached. The walk thus depends on the
    // newest-updated-first order that the merged fetch asks for.
    const Json list = Json::array({pull_at(5, "2024-05-20T00:00:00Z", "2024-05-19T00:00:00Z"), pull_at(4, "2024-05-15T00:00:00Z"),
                                   pull_at(3, "2024-05-02T00:00:00Z", "2024-04-30T00:00:00Z"),
                                   pull_at(2, "2024-04-30T23:59:59Z", "2024-05-19T00:00:00Z"), pull_at(1, "2024-05-19T00:00:00Z", "2024-05-19T00:00:00Z")});
    // The error here is an empty string, which counts as no error just as null does, so
    // meta.errors stays empty.
    const Json results = Json::array({Json::array({"o/a", list, Json::object(), ""})});
    const Json merged = pulls::aggregate_pull_requests(results, Json::array({"number", "author"}), Json{{"merged", true}, {"since", "2024-05-01"}}, false);
    EXPECT_EQ(merged["data"], Json::parse(R"([{"number":5,"author":"OctoCat"}])"));
    EXPECT_EQ(merged["meta"]["errors"], Json::array());
    // merged=false is refused once there is a repository to aggregate. With no results the same
    // parameters pass and give a total of 0.
    EXPECT_THROW(pulls::aggregate_pull_requests(results, Json::array({"number"}), Json{{"merged", false}}, false), std::invalid_argument);
    EXPECT_EQ(pulls::aggregate_pull_requests(Json::array(), Json::array({"number"}), Json{{"merged", false}}, false)["meta"]["total"], 0);

    // Unlike issue extraction, a pull-request field that cannot be read is left out instead of set
    // to null: author fails on the null user, and comments is missing from the result too. The
    // repeated url yields one member.
    Json bad_user = pull_at(9, "2024-05-10T00:00:00Z");
    bad_user["user"] = nullptr;
    EXPECT_EQ(pulls::extract_pr_data(bad_user, "o/a", Json::object(), Json::array({"url", "author", "comments", "number", "url", "draft"})),
              Json::parse(R"({"url":"https://github.com/o/a/pull/9","number":9,"draft":false})"));
}

// The fetch tasks and aggregations against the fake GitHub on the in-process engine.
class GithubSearchTasks : public ::testing::Test {
protected:
    // The fake's addresses and the temporary data directory go in as overrides before an app is
    // built from this configuration. The digest is computed once because the cache and hand-off
    // keys are made from it, never from the token itself.
    GithubSearchTasks() : config_(std::make_shared<vesk_core::ConfigService>()) {
        for (const auto& [key, value] : github_.settings()) config_->set_override(key, value);
        config_->set_override("VESK_DATA_DIR", data_.str());
        github_.add_user("octocat", 1);
        token_ = github_.issue_token("octocat");
        digest_ = vesk_server_plugins::github::helper::token_digest(token_);
    }
    // The app is built on whatever cache_ holds at this moment, so a test that wants another cache
    // must replace cache_ first and build the app afterwards.
    void use_local_app() { app_ = vesk_core::tasks::make_task_app(config_, cache_); }
    void seed_repository(const std::string& owner, const std::string& name, int issues, int pull_requests) {
        github_.add_repository(owner, name);
        const std::string full = owner + "/" + name;
        for (int i = 1; i <= issues; ++i) {
            // Keeps the day within 1 to 28, valid in March: issue 1 falls on the 2nd, 27 on the
            // 28th, 28 on the 1st, and 150 on the 11th. Every seeded issue is therefore inside a
            // window that starts on 2024-03-01.
            const int day_of_month = i % 28 + 1;
            const std::string created = "2024-03-" + std::string(day_of_month < 10 ? "0" : "") + std::to_string(day_of_month) + "T10:00:00Z";
            github_.listings().add_issue(full, Listings::issue_object(full, i, i % 2 ? "octocat" : "hubot", created));
        }
        for (int i = 1; i <= pull_requests; ++i) {
            github_.listings().add_pull(full, Listings::pull_object(full, i, "octocat", "2024-05-01T00:00:00Z", "2024-05-02T00:00:00Z"));
        }
        github_.graphql().add_issues(owner, name, issues);
    }
    // Stores the token under a fresh key and returns only the key, which is what the task
    // signatures carry. Any argument other than "issues" selects the pull-request key. Call it
    // after cache_ has its final value, or the tasks will look for the token in a different cache.
    std::string hand_off(const std::string& key_prefix_kind = "issues") {
        const std::string key = key_prefix_kind == "issues" ? issues::create_search_issue_auth_key(digest_, search::dispatch_time_text())
                                                            : pulls::create_search_pr_auth_key(digest_, search::dispatch_time_text());
        search::save_search_token(*cache_, *config_, key, token_, 3600s);
        return key;
    }
    // Matches any part of the path, so "/repos/" counts the calls to every repository, whereas
    // requests_to is asked for one listing.
    std::size_t github_calls(const std::string& path_part) const {
        std::size_t count = 0;
        for (const auto& request : github_.requests()) count += request.path.find(path_part) != std::string::npos;
        return count;
    }

    vesk_test::FakeGithubServer github_;
    vesk_test::TempDir data_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    std::shared_ptr<vesk_core::cache::CacheService> cache_ = vesk_core::cache::CacheService::in_memory();
    // Empty until a test calls use_local_app or assigns the app that runs on Redis; apply must not
    // be used before that.
    std::shared_ptr<vesk_core::tasks::TaskApp> app_;
    std::string token_;
    std::string digest_;
    vesk_test::CallbackReceiver receiver_;
};

TEST_F(GithubSearchTasks, IssueFetchPagesCachesAndReportsEachRepositorysError) {
    use_local_app();
    seed_repository("o", "big", 150, 0);
    const std::string auth_key = hand_off();
    issues::IssueSearchParameters given;
    given.since = day("2024-03-01");
    // The space, "&" and "#" would break or cut short an unescaped query string. The fake must
    // receive the name whole, which proves that it was encoded.
    given.creator = "octo cat&#1";
    Json parameters = issues::build_search_issue_parameters(given);
    const Json tuple = app_->apply(issues::fetch_repo_issues_signature(auth_key, digest_, "o/big", parameters, true));
    ASSERT_EQ(tuple.size(), 4u);
    EXPECT_TRUE(tuple[3].is_null());
    EXPECT_EQ(tuple[1].size(), 0u);  // nobody is called "octo cat&#1"
    const auto listing = github_.requests_to("/repos/o/big/issues");
    ASSERT_FALSE(listing.empty());
    EXPECT_EQ(listing[0].query_param("creator"), "octo cat&#1");
    // The map holds "2024-03-01 00:00:00"; the request has to carry the ISO form with "T" and "Z".
    EXPECT_EQ(listing[0].query_param("since"), "2024-03-01T00:00:00Z");
    // The details cover the repository's issues whatever the creator filter: the listing came back
    // empty, yet number 5 has an entry.
    EXPECT_TRUE(tuple[2].contains("5"));
    EXPECT_TRUE(tuple[2]["1"].is_null());  // in no project

    const Json all = app_->apply(issues::fetch_repo_issues_signature(auth_key, digest_, "o/big", Json::object(), false));
    EXPECT_EQ(all[1].size(), 150u);
    EXPECT_EQ(github_.requests_to("/repos/o/big/issues").size(), 3u);  // 100 + 50, and the creator's page
    // Emptying the request log makes the zero counts below cover just the two repeated searches.
    // The second of them has an empty result, which must be taken as a cached answer and not as a
    // miss.
    github_.clear_requests();
    EXPECT_EQ(app_->apply(issues::fetch_repo_issues_signature(auth_key, digest_, "o/big", Json::object(), false))[1].size(), 150u);
    EXPECT_EQ(github_calls("/repos/"), 0u);  // from the cache, "[]" included
    EXPECT_EQ(app_->apply(issues::fetch_repo_issues_signature(auth_key, digest_, "o/big", parameters, true))[1], Json::array());
    EXPECT_EQ(github_calls("/repos/"), 0u);

    // An unknown repository: its error, nothing stored; a name without "/" fails both steps.
    const Json missing = app_->apply(issues::fetch_repo_issues_signature(auth_key, digest_, "o/none", Json::object(), false));
    EXPECT_TRUE(missing[3].is_string());
    // The key is built from the same empty parameters as the task's, so this looks exactly where a
    // result would be. Storing the failure would serve it later as a repository without issues.
    EXPECT_FALSE(cache_->get(issues::create_search_issue_key(digest_, "o/none", Json::object())));
    const Json bare = app_->apply(issues::fetch_repo_issues_signature(auth_key, digest_, "bare", Json::object(), true));
    EXPECT_EQ(bare[2], Json::object());
    EXPECT_NE(bare[3].get<std::string>().find("owner/name"), std::string::npos);

    // A page failing mid-listing: the repository's error, nothing stored.
    seed_repository("o", "flaky", 150, 0);
    // 150 issues take two pages, so the first 100 have already arrived when page 2 fails. They are
    // discarded: the tuple has an empty list and an error, never a partial listing.
    github_.listings().fail_page("o/flaky", "issues", 2);
    const Json flaky = app_->apply(issues::fetch_repo_issues_signature(auth_key, digest_, "o/flaky", Json::object(), false));
    EXPECT_EQ(flaky[1], Json::array());
    EXPECT_TRUE(flaky[3].is_string());
    EXPECT_FALSE(cache_->get(issues::create_search_issue_key(digest_, "o/flaky", Json::object())));
    // The token may appear neither in a request path nor in the error text, since that text
    // travels on into the payload sent to callbacks.
    for (const auto& request : github_.requests()) EXPECT_EQ(request.path.find(token_), std::string::npos);
    EXPECT_EQ(flaky.dump().find(token_), std::string::npos);

    // No hand-off: the task fails before any GitHub call.
    github_.clear_requests();
    // A GitHub error is returned in the tuple, but a missing token makes the task itself fail.
    // This very search of "o/big" was cached above and still throws, so a cached listing does not
    // replace the hand-off.
    EXPECT_ANY_THROW(app_->apply(issues::fetch_repo_issues_signature("github::issues:none", digest_, "o/big", Json::object(), false)));
    EXPECT_TRUE(github_.requests().empty());
}

TEST_F(GithubSearchTasks, InProcessSearchesDeliverTheirPayloadAndFailuresReachTheCallbacks) {
    use_local_app();
    seed_repository("o", "a", 3, 4);
    seed_repository("o", "b", 2, 1);
    const std::string auth_key = hand_off("pulls");
    const Json parameters = all_states();
    // Collects the tuples by hand, as apply runs one task at a time. They go in as the first
    // argument of the aggregation; in the chords of the Redis test that argument is omitted.
    Json results = Json::array();
    for (const auto* repo : {"o/a", "o/b"}) {
        results.push_back(app_->apply(pulls::fetch_repo_pull_requests_signature(auth_key, digest_, repo, parameters, false)));
    }
    const Json urls = Json::array({receiver_.url("/done")});
    const Json fields = Json::array({"repository", "number", "author", "url"});
    const Json payload = app_->apply(pulls::process_repo_pull_requests_signature(results, fields, parameters, false, urls));
    // Four pull requests from "o/a" and one from "o/b".
    EXPECT_EQ(payload["meta"]["total"], 5);
    EXPECT_EQ(payload["meta"]["author_summary"]["octocat"]["repositories"], Json::array({"o/a", "o/b"}));
    ASSERT_TRUE(receiver_.wait_for(1, 10s, "/done"));
    EXPECT_EQ(Json::parse(receiver_.received("/done")[0].body), payload);

    // Malformed tuples fail the aggregation and the callbacks hear of it once.
    EXPECT_ANY_THROW(app_->apply(issues::process_repo_issues_signature(Json::array({Json::array({"o/a"})}),
                                                                       Json::array({"creator"}), Json::object(), false,
                                                                       Json::array({receiver_.url("/failed")}))));
    // The aggregation both throws to its caller and sends a payload of the usual shape, with empty
    // data, one error, and an empty summary for the requested creator field.
    ASSERT_TRUE(receiver_.wait_for(1, 10s, "/failed"));
    const Json failed = Json::parse(receiver_.received("/failed")[0].body);
    EXPECT_EQ(failed["data"], Json::array());
    EXPECT_EQ(failed["meta"]["creator_summary"], Json::object());
    EXPECT_EQ(failed["meta"]["errors"].size(), 1u);
}

TEST_F(GithubSearchTasks, TwoWorkersRunBothSearchesAndTheHookReportsAFailedFetch) {
    std::string redis_url;
    VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", redis_url);
    auto redis_side = vesk_test::use_redis_tasks(config_, redis_url);
    const std::string prefix = redis_side.prefix;
    // From here on hand_off writes to the Redis cache, the one the worker processes can read. The
    // in-memory cache would leave them without a token.
    cache_ = std::move(redis_side.cache);
    app_ = std::move(redis_side.app);
    // Names of this run only: the Redis database is shared with other tests.
    const std::string owner = "o" + vesk_core::tasks::new_task_id().substr(0, 8);
    seed_repository(owner, "a", 4, 3);
    seed_repository(owner, "b", 2, 2);
    // The workers are separate processes and do not see the overrides in config_, so the fake's
    // settings, the Redis address and the task prefix are passed through the environment. The
    // prefix must equal this app's, or the workers would not serve its tasks.
    std::map<std::string, std::string> env = github_.settings();
    env["VESK_REDIS_URL"] = redis_url;
    env["VESK_TASK_PREFIX"] = prefix;
    env["VESK_CALLBACK_ALLOWED_NETWORKS"] = "127.0.0.0/8";  // the workers deliver to the loopback receiver
    vesk_test::TempDir logs;
    // Both workers get the test's own data directory, because the key that seals the handed-off
    // token lives there.
    vesk_test::ChildProcess first(VESK_BINARY, {"worker", "--concurrency", "4", "--data-dir", data_.str()}, env, logs.str() + "/1.log");
    vesk_test::ChildProcess second(VESK_BINARY, {"worker", "--concurrency", "4", "--data-dir", data_.str()}, env, logs.str() + "/2.log");
    // Waits for two answers to one ping, so both workers are up before anything is queued and
    // start-up time does not eat into the callback's 30 seconds.
    ASSERT_TRUE(vesk_test::wait_until([&] { return app_->ping(1s).size() >= 2; }, 20s)) << "the workers never answered";

    const std::vector<std::string> repos{owner + "/a", owner + "/b"};
    const Json fields = Json::array({"repository", "number", "creator", "assignee"});
    issues::IssueSearchParameters given;
    given.since = day("2024-03-01");
    given.sort = issues::IssueOrderBy::CREATED;
    given.direction = issues::Direction::ASC;
    const Json parameters = issues::build_search_issue_parameters(given);
    const std::string auth_key = hand_off();
    std::vector<vesk_core::tasks::Signature> header;
    for (const auto& repo : repos) header.push_back(issues::fetch_repo_issues_signature(auth_key, digest_, repo, parameters, true));
    // The chord runs the fetches and hands their tuples to the aggregation, whose signature
    // therefore starts at the fields. The last argument is the hook for a failed fetch; it gets
    // the repositories and fields itself, since in that case there are no tuples to read them
    // from.
    app_->chord(header, issues::process_repo_issues_signature(fields, parameters, false, Json::array({receiver_.url("/issues")})),
                issues::report_search_issues_failure_signature(repos, fields, Json::array({receiver_.url("/issues")})));
    ASSERT_TRUE(receiver_.wait_for(1, 30s, "/issues")) << "no issue payload came";
    const Json from_workers = Json::parse(receiver_.received("/issues")[0].body);
    EXPECT_EQ(from_workers["meta"]["total"], 6);

    // The same search in process answers the same payload, from the cache.
    github_.clear_requests();
    // Runs the very same signatures again. They find the listings the workers stored, so equal
    // payloads show that both roads build the same keys and results. The null callback list keeps
    // this run from delivering anything.
    Json results = Json::array();
    for (const auto& signature : header) results.push_back(app_->apply(signature));
    EXPECT_EQ(app_->apply(issues::process_repo_issues_signature(results, fields, parameters, false, nullptr)), from_workers);
    EXPECT_EQ(github_calls("/repos/"), 0u);

    const std::string pr_key = hand_off("pulls");
    const Json pr_parameters = all_states();
    std::vector<vesk_core::tasks::Signature> pr_header;
    for (const auto& repo : repos) pr_header.push_back(pulls::fetch_repo_pull_requests_signature(pr_key, digest_, repo, pr_parameters, false));
    app_->chord(pr_header, pulls::process_repo_pull_requests_signature(Json::array({"number"}), pr_parameters, false, Json::array({receiver_.url("/pulls")})));
    ASSERT_TRUE(receiver_.wait_for(1, 30s, "/pulls"));
    // Three pull requests from the first repository and two from the second. This chord is given
    // no failure hook.
    EXPECT_EQ(Json::parse(receiver_.received("/pulls")[0].body)["meta"]["total"], 5);

    // A fetch without its hand-off fails; the hook tells the callbacks.
    std::vector<vesk_core::tasks::Signature> orphan{pulls::fetch_repo_pull_requests_signature("github::pull_requests:gone", digest_, repos[0], pr_parameters, false)};
    // Aggregation and hook share the "/lost" address. The aggregation cannot run without the
    // fetch's result, so the payload comes from the hook: it names the repository it was given,
    // has an empty summary for the requested author, and reports one error.
    app_->chord(orphan, pulls::process_repo_pull_requests_signature(Json::array({"author"}), pr_parameters, false, Json::array({receiver_.url("/lost")})),
                pulls::report_search_pull_requests_failure_signature({repos[0]}, Json::array({"author"}), Json::array({receiver_.url("/lost")})));
    ASSERT_TRUE(receiver_.wait_for(1, 30s, "/lost"));
    const Json lost = Json::parse(receiver_.received("/lost")[0].body);
    EXPECT_EQ(lost["meta"]["repositories"], Json::array({repos[0]}));
    EXPECT_EQ(lost["meta"]["author_summary"], Json::object());
    ASSERT_EQ(lost["meta"]["errors"].size(), 1u);
    // The failure text leaves the system through the callback, so the token is searched for in the
    // whole payload.
    EXPECT_EQ(lost.dump().find(token_), std::string::npos);
}

}  // namespace github_search_tasks_test
