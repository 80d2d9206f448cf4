// The commit search on the task queue: the search text and its guard, the commit
// records, the per-repository collection, the chord's delivery and its failure hook, in
// process and with two `vesk worker` processes on Redis.
#include <gtest/gtest.h>

#include <algorithm>

#include "commit_tasks_fixture.hpp"
#include "fakes/callback_receiver.hpp"
#include "support/child_processes.hpp"
#include "support/services_env.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/tasks/task_message.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_server_plugins/common/callback_cache.hpp"
#include "vesk_server_plugins/github/utils/commit.hpp"
#include "support/redis_tasks.hpp"

namespace github_commit_tasks_test {

using namespace std::chrono_literals;
using vesk_server_plugins::handler::model::DateTime;

// Checks the commit search in layers, from pure functions up to a chord that posts its answer to
// callback URLs. The plain tests hand literal values to commit_tasks; the tests on the shared
// fixture run tasks against a fake GitHub and look at what the cache holds afterwards. A
// collection run needs an application, a seeded repository and a hand-off saved under the same
// context id that its signature names. Cached entries are found by repository, filters and
// digest_, so a test must build its keys from the very filters it sends. The chord test then ties
// the parts together: collection fills the entries, and the callback gathers them and takes the
// saved URLs.
DateTime at(const char* text) { return *DateTime::parse(text); }

// The search works in whole days: the time of day is cut off, two dates become one range with
// "..", and a single date becomes ">=" or "<=".
TEST(CommitSearchText, WritesTheQualifiersOfTheSearch) {
    // The offset case shows whose day counts: 23:00 at -05:00 is already 1 April in UTC, yet the
    // query says 2024-03-31, the date as written. An empty author acts like an absent one, so no
    // bare "author:" is sent.
    const struct {
        std::optional<std::string> author;
        std::optional<DateTime> since, until;
        std::string query;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "repo:owner/repo is:pr"},
        {"alice", at("2024-03-01T10:30:00"), at("2024-03-31T08:00:00"),
         "repo:owner/repo is:pr author:alice created:2024-03-01..2024-03-31"},
        {std::nullopt, at("2024-03-01T00:00:00"), std::nullopt, "repo:owner/repo is:pr created:>=2024-03-01"},
        {std::nullopt, std::nullopt, at("2024-03-31T23:00:00-05:00"), "repo:owner/repo is:pr created:<=2024-03-31"},
        {"", at("2024-03-05T01:00:00Z"), at("2024-03-05T23:00:00Z"), "repo:owner/repo is:pr created:2024-03-05..2024-03-05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commit_tasks::build_pr_search_query("owner/repo", c.author, c.since, c.until), c.query);
    }
}

// The search text is one line of qualifiers parted by spaces, so a space inside a value starts a
// new qualifier: "alice repo:other/x" as author would put a second repository into the query.
TEST(CommitSearchText, RefusesTextThatWouldWidenTheSearch) {
    // The last two strings cover both ends of the control range: 0x01 lies below the space, while
    // 0x7f lies above the printable characters and would slip past a test for codes under 0x20.
    const std::vector<std::string> widening{"alice repo:other/x", "al\"ice", "al'ice", "alice\tx", "ali\nce",
                                            std::string("a\x01", 2), std::string("a\x7f", 2)};
    for (const auto& bad : widening) {
        // The message is compared as well as the type, so EXPECT_THROW is not enough here;
        // ADD_FAILURE makes a call that returns normally fail the test.
        try {
            commit_tasks::check_commit_search_inputs({"acme/app"}, bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const vesk_core::ValueError& error) {
            EXPECT_EQ(std::string(error.what()), "author must not hold whitespace, quotes or control characters");
        }
        // The same text is refused inside a repository name, with no author given, so the
        // repository check does not depend on the author check.
        EXPECT_THROW(commit_tasks::check_commit_search_inputs({"acme/" + bad}, std::nullopt), vesk_core::ValueError);
        // The query builder keeps the check as a guard of its own.
        EXPECT_THROW(commit_tasks::build_pr_search_query("acme/app", bad, std::nullopt, std::nullopt), vesk_core::ValueError);
    }
    // The first repository and the author are fine and the second name holds a space, so this
    // passes only if the check goes beyond the first name. The message must point at the
    // repositories, not at the author.
    try {
        commit_tasks::check_commit_search_inputs({"acme/app", "acme/x y"}, "alice");
        ADD_FAILURE();
    } catch (const vesk_core::ValueError& error) {
        EXPECT_NE(std::string(error.what()).find("repositories"), std::string::npos);
    }
    // Hyphen, dot, underscore, digits and capitals must stay allowed, or ordinary names would be
    // turned away.
    EXPECT_NO_THROW(commit_tasks::check_commit_search_inputs({"octo-org/app.js_2"}, "Al-ice_9"));
}

// The vocabulary and the record members differ by one: "url" is refused as a field name here,
// though a commit record can carry it and a selection may ask for it.
TEST(CommitFieldsVocabulary, NamesTheNineFieldsInOrder) {
    EXPECT_EQ(commit_tasks::commit_field_from("pr_state"), commit_tasks::CommitFields::PR_STATE);
    EXPECT_THROW(commit_tasks::commit_field_from("url"), vesk_core::ValueError);
    // Size, first and last entry pin the list's ends; the order matters because answers without a
    // selection list their members in it.
    ASSERT_EQ(commit_tasks::FIELDS.size(), 9u);
    EXPECT_EQ(commit_tasks::FIELDS.front(), "sha");
    EXPECT_EQ(commit_tasks::FIELDS.back(), "pr_state");
    // The tasks are looked up by name in the process-wide registry, so this also shows that
    // linking the module is enough to register them.
    const auto& registry = vesk_core::tasks::TaskRegistry::instance();
    for (const auto name : {commit_tasks::GET_ALL_PR_COMMITS_TASK, commit_tasks::HANDLE_CHORD_RESULT_TASK,
                            commit_tasks::GET_ALL_PR_COMMITS_TASK_CHORD}) {
        const auto* definition = registry.find(std::string(name));
        ASSERT_NE(definition, nullptr) << name;
        // Three retries mean four runs in total, the number that the failing-run test below counts
        // as requests.
        EXPECT_EQ(definition->options.max_retries, 3);
    }
}

// Null and empty are told apart: the empty message stays in the record as "", while the null
// e-mail address drops its member altogether.
TEST(CommitRecords, HoldTheAskedFieldsAndLeaveNullsOut) {
    Json raw = vesk_test::FakeGithubPullCommits::commit_item("abc", "alice", "Alice A", "2024-03-02T10:00:00Z", "");
    raw["commit"]["author"]["email"] = nullptr;
    // Without a selection the record carries the page address twice, as "html_url" and as "url",
    // and it has no pull request members.
    EXPECT_EQ(commit_tasks::extract_commit_data(raw, "acme/app"),
              (Json{{"sha", "abc"}, {"message", ""}, {"author_name", "Alice A"}, {"author_date", "2024-03-02T10:00:00Z"},
                    {"html_url", raw["html_url"]}, {"repository", "acme/app"}, {"url", raw["html_url"]}}));
    // A selection is forgiving: the unknown "nope" is passed over and the second "url" adds
    // nothing, so four names give two members.
    EXPECT_EQ(commit_tasks::extract_commit_data(raw, "acme/app", std::vector<std::string>{"url", "nope", "sha", "url"}),
              (Json{{"url", raw["html_url"]}, {"sha", "abc"}}));
    // A raw commit does not know its pull request, so asking for these two here gives an empty
    // object and no error.
    EXPECT_EQ(commit_tasks::extract_commit_data(raw, "acme/app", std::vector<std::string>{"pr_number", "pr_state"}),
              Json::object());

    raw["commit"] = nullptr;  // four fields cannot be read; the rest still are
    EXPECT_EQ(commit_tasks::extract_commit_data(raw, "acme/app", std::vector<std::string>{"sha", "message", "author_name",
                                                                                          "author_email", "author_date", "repository"}),
              (Json{{"sha", "abc"}, {"repository", "acme/app"}}));
    // A missing "commit" is treated like a null one: the message is left out and the sha is still
    // read.
    raw.erase("commit");
    EXPECT_EQ(commit_tasks::extract_commit_data(raw, "acme/app", std::vector<std::string>{"message", "sha"}), (Json{{"sha", "abc"}}));
    // Even a value that is no object gives a record, because "repository" comes from the argument
    // and not from the commit.
    EXPECT_EQ(commit_tasks::extract_commit_data(Json("not a commit"), "acme/app", std::vector<std::string>{"sha", "repository"}),
              (Json{{"repository", "acme/app"}}));
}

// A commit matches by its GitHub login or, when no account is linked, by the author name in the
// commit itself. Nothing is folded or trimmed: "Alice" is not "alice", and neither is "alice ".
TEST(CommitAuthorCheck, IsExactAndCaseSensitive) {
    using Fake = vesk_test::FakeGithubPullCommits;
    // With no login given, only the commit's author name can make this one match.
    Json unlinked = Fake::commit_item("s", std::nullopt, "alice");
    Json other_name = Fake::commit_item("s", std::nullopt, "Alice Adams");
    other_name["commit"]["author"]["email"] = "alice";
    // The last two rows hold no author at all, one an empty commit and the other plain text; both
    // must answer false and not throw.
    const struct {
        Json commit;
        std::string author;
        bool match;
    } cases[] = {
        {Fake::commit_item("s", "Alice", "x"), "alice", false},
        {Fake::commit_item("s", "alice", "x"), "alice", true},
        {unlinked, "alice", true},
        {unlinked, "alice ", false},
        {other_name, "alice", false},  // the e-mail address is not compared
        {Json{{"commit", Json::object()}}, "alice", false},
        {Json("raw text"), "alice", false},
    };
    for (const auto& c : cases) EXPECT_EQ(commit_tasks::is_author_match(c.commit, c.author), c.match) << c.commit.dump();
}

// Filters travel to the task as JSON, so what the sender chose has to come back equal on the other
// side.
TEST(CommitFiltersTransport, KeepDatesAndRefuseStrangers) {
    commit_tasks::SearchFilters filters;
    filters.author = "alice";
    filters.since_date = at("2024-03-01T10:30:00+02:00");
    filters.fields_ = std::vector<std::string>{"sha"};
    const Json sent = commit_tasks::filters_to_json(filters);
    // The offset is kept as written and not turned into UTC; since the query uses the written day,
    // a conversion could move a search to another date.
    EXPECT_EQ(sent["since_date"], "2024-03-01T10:30:00+02:00");
    // An unset filter is sent as null and not left out.
    EXPECT_TRUE(sent["until_date"].is_null());
    // Going through dump and parse makes the comparison cover the text form that a queue carries,
    // not just the in-memory value.
    EXPECT_EQ(commit_tasks::filters_from_json(Json::parse(sent.dump())), filters);
    Json stranger = sent;
    // A member the filters do not know is an error and is not dropped in silence.
    stranger["page"] = 2;
    EXPECT_THROW(commit_tasks::filters_from_json(stranger), vesk_core::ValueError);
}

// Follows one collection run from the search to the cache entry, with a commit that two pull
// requests share and a third pull request that cannot be read.
TEST_F(CommitTasks, CollectsEachCommitOnceWithItsPullRequest) {
    use_local_task_app();
    seed_repository("acme", "app");
    github_.pull_commits().fail_pull_request("acme/app", 3, 500);  // logged and passed over
    // The context id given here must be the one in the signature below, since the task looks up
    // its hand-off by it.
    hand_off("ctx-1");
    commit_tasks::SearchFilters filters;
    filters.author = "alice";
    filters.fields_ = std::vector<std::string>{"sha"};  // entries still hold whole records
    const Json sent = commit_tasks::filters_to_json(filters);

    // The task's result is the digest, not the commits; those are read from the cache entry.
    EXPECT_EQ(app_->apply(commit_tasks::commit_collection_signature("ctx-1", "acme/app", sent)), digest_);
    const auto stored = entry("acme/app", filters);
    ASSERT_TRUE(stored);
    // Search order is newest first: #2 meets "shared" before #1; bob's commit is not alice's.
    std::vector<std::pair<std::string, std::int64_t>> seen;
    for (const auto& record : *stored) {
        seen.emplace_back(record["sha"].get<std::string>(), record["pr_number"].get<std::int64_t>());
        EXPECT_EQ(record["repository"], "acme/app");
        // These members are present although the filters select "sha" alone: the selection is
        // applied when the answer is built, so the entry keeps full records.
        EXPECT_TRUE(record.contains("pr_state") && record.contains("message") && record.contains("url"));
    }
    // The shared commit is recorded once, under #2, because the first pull request to show it
    // keeps it; #1 then adds just its own a1.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int64_t>>{{"acme/app-shared", 2}, {"acme/app-a1", 1}}));
    EXPECT_EQ(github_.requests_to("/search/issues").at(0).query_param("q"), "repo:acme/app is:pr author:alice");

    // A later run finds the entry after reading the hand-off, and calls GitHub no more.
    github_.clear_requests();
    // The requests were cleared first, so an empty list proves that this second run made no call
    // of its own.
    app_->apply(commit_tasks::commit_collection_signature("ctx-1", "acme/app", sent));
    EXPECT_TRUE(github_.requests().empty());
}

// A run that fails must not leave its marker in the cache, and the retries must end after a fixed
// number.
TEST_F(CommitTasks, AFailingRunDeletesTheEntryAndIsRetriedThreeTimes) {
    use_local_task_app();
    seed_repository("acme", "app");
    hand_off("ctx-2");
    const commit_tasks::SearchFilters filters;
    // Plants the marker under the key the task will use, built from the same repository, filters
    // and digest, so the test can see that the failing run removes it.
    cache_->set(vesk_server_plugins::github::entities::CommitSearchContext{"acme/app", filters, {}, {}, false}.cache_key(digest_),
                "processing");
    // Ten scripted failures are more than the four runs can use up, so the count below is set by
    // the task's retry limit and not by the script running out.
    github_.script("GET", "/search/issues", 503, R"({"message":"Service Unavailable"})", {}, 10);
    EXPECT_ANY_THROW(app_->apply(commit_tasks::commit_collection_signature("ctx-2", "acme/app", commit_tasks::filters_to_json(filters))));
    // One request for the first run and one for each of the three retries.
    EXPECT_EQ(github_.requests_to("/search/issues").size(), 4u);
    EXPECT_FALSE(entry("acme/app", filters));

    // Without a hand-off nothing is fetched at all.
    github_.clear_requests();
    // No hand-off was saved under "gone", so the run has to fail before it reaches GitHub.
    EXPECT_ANY_THROW(app_->apply(commit_tasks::commit_collection_signature("gone", "acme/app", commit_tasks::filters_to_json(filters))));
    EXPECT_TRUE(github_.requests().empty());
}

// A search hit of a type GitHub never sends is GitHub's fault, worded as every other
// answer that cannot be read: one whose number or state is of another type passes over
// its pull request (no fraction or text read as a number); one that is no object ends
// every run with the 502, never with the JSON library's words.
TEST_F(CommitTasks, SearchHitsOfAnotherTypeAreGithubsFault) {
    use_local_task_app();
    seed_repository("acme", "app");
    hand_off("ctx-4");
    const commit_tasks::SearchFilters filters;
    const Json sent = commit_tasks::filters_to_json(filters);
    // The order in this list matters: elements in braces are evaluated from left to right, so the
    // size is read before the items are moved away.
    const auto search_answer = [](Json items) {
        return Json{{"total_count", items.size()}, {"incomplete_results", false}, {"items", std::move(items)}}.dump();
    };
    // Three of the four hits are unreadable: a number as text, a fraction, and a state that is a
    // list. Number 3 is sound and gives the single stored record, acme/app-c1.
    github_.script("GET", "/search/issues", 200, search_answer(Json::parse(R"([
        {"number": "2", "state": "open"}, {"number": 1.5, "state": "closed"},
        {"number": 1, "state": ["closed"]}, {"number": 3, "state": "open"}])")));
    app_->apply(commit_tasks::commit_collection_signature("ctx-4", "acme/app", sent));
    const auto stored = entry("acme/app", filters);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ((*stored)[0]["sha"], "acme/app-c1");
    // Shows that 1.5 was not cut down to 1, and that the hit whose state is a list was dropped
    // before its pull request was fetched.
    EXPECT_TRUE(github_.requests_to("/repos/acme/app/pulls/1").empty());
    // Shows that the text "2" was not read as the number 2.
    EXPECT_TRUE(github_.requests_to("/repos/acme/app/pulls/2").empty());

    // The entry from the first half has to go, or the next run would find it and finish without
    // asking GitHub.
    cache_->delete_key(vesk_server_plugins::github::entities::CommitSearchContext{"acme/app", filters, {}, {}, false}.cache_key(digest_));
    // Four bad answers cover the first run and its three retries; with fewer, a later run would
    // get past the script to the fake's ordinary answer.
    github_.script("GET", "/search/issues", 200, search_answer(Json::array({7})), {}, 4);
    try {
        app_->apply(commit_tasks::commit_collection_signature("ctx-4", "acme/app", sent));
        ADD_FAILURE() << "a hit that is no object was walked";
    } catch (const vesk_core::OutsideAnswerError& error) {
        EXPECT_EQ(error.status_code(), 502);
        // The whole sentence is compared, so a parser's own wording that leaked through would fail
        // here.
        EXPECT_STREQ(error.what(), "GitHub's answer could not be read as IssueSearchResultItem: (record): Input should be an object");
    }
    EXPECT_FALSE(entry("acme/app", filters));
}

// One repository is cached and the other is not; the missing one becomes an error line and does
// not stop the answer.
TEST_F(CommitTasks, AnswersWithThePresentRecordsAndOneErrorPerMissingRepository) {
    commit_tasks::SearchFilters filters;
    filters.fields_ = std::vector<std::string>{"sha"};
    const std::string key = vesk_server_plugins::github::entities::CommitSearchContext{"acme/app", filters, {}, {}, false}.cache_key(digest_);
    // The entry is written by hand in the stored form, as JSON text with more members than the
    // filters ask for.
    cache_->set(key, R"([{"sha":"s1","message":"m","author_name":"A","pr_number":1,"pr_state":"open","repository":"acme/app"}])");
    const auto [answer, errors] =
        commit_tasks::gather_commit_answer(*cache_, digest_, {"acme/app", "acme/gone"}, filters, false);
    EXPECT_EQ(errors, (std::vector<std::string>{"No cached commits for acme/gone"}));
    EXPECT_EQ(answer["total_commits"], 1);
    // The message and author name are dropped since only "sha" was selected, while the pull
    // request members and the repository stay.
    EXPECT_EQ(answer["commits"], Json::parse(R"([{"sha":"s1","pr_number":1,"pr_state":"open","repository":"acme/app"}])"));
    // Counts per author need the author name in the answer, and this selection leaves it out.
    EXPECT_FALSE(answer.contains("author_commit_counts"));

    // The URL list is taken once.
    vesk_server_plugins::common::save_callback_urls(*cache_, "search-key", {"http://127.0.0.1:1/a"});
    EXPECT_EQ(commit_tasks::take_callback_urls(*cache_, "search-key").size(), 1u);
    // The first call removed the list, so a second caller gets nothing to deliver to.
    EXPECT_TRUE(commit_tasks::take_callback_urls(*cache_, "search-key").empty());
}

// The one answer of every road: the selection in its order, then the three members each
// stored record carries; "url" only when asked for; authors with sorted repositories.
TEST(CommitSearchAnswer, KeepsTheSelectionPlusTheThreeMembersAndCountsRepositories) {
    // Builds a record with all ten members, so whatever is missing later was left out by the
    // selection.
    const auto stored = [](const char* sha, const char* author, const char* repository, int number) {
        return Json{{"sha", sha},           {"message", "m"},    {"author_name", author}, {"author_email", "e"},
                    {"author_date", "d"},   {"html_url", "u"},   {"repository", repository}, {"url", "u"},
                    {"pr_number", number},  {"pr_state", "open"}};
    };
    // Author A appears in o/zeta before o/alpha, so the sorted repository list differs from the
    // order of arrival.
    const Json records = Json::array({stored("s1", "A", "o/zeta", 1), stored("s2", "A", "o/alpha", 2),
                                      stored("s3", "B", "o/zeta", 1)});
    struct Case {
        // An absent selection and an empty one mean the same: the last two cases both expect the
        // nine default members without "url".
        std::optional<std::vector<std::string>> fields;
        std::vector<std::string> members;
    };
    // Members the selection already names keep their place and are not added again: "url,
    // pr_state" gains pr_number and repository at its end, and a repeated "sha" counts once.
    const Case cases[] = {
        {std::vector<std::string>{"sha", "author_name"}, {"sha", "author_name", "pr_number", "pr_state", "repository"}},
        {std::vector<std::string>{"repository", "sha", "sha"}, {"repository", "sha", "pr_number", "pr_state"}},
        {std::vector<std::string>{"url", "pr_state"}, {"url", "pr_state", "pr_number", "repository"}},
        {std::vector<std::string>{}, {"sha", "message", "author_name", "author_email", "author_date", "html_url",
                                      "repository", "pr_number", "pr_state"}},
        {std::nullopt, {"sha", "message", "author_name", "author_email", "author_date", "html_url", "repository",
                        "pr_number", "pr_state"}},
    };
    for (const auto& c : cases) {
        commit_tasks::SearchFilters filters;
        filters.fields_ = c.fields;
        const auto [answer, errors] = commit_tasks::commit_search_answer({"o/zeta", "o/alpha"}, records, {"e"}, false, filters);
        ASSERT_EQ(answer["commits"].size(), 3u);
        for (const Json& record : answer["commits"]) {
            std::vector<std::string> members;
            // Collecting the names in iteration order makes the comparison cover their order as
            // well as their presence.
            for (const auto& [member, value] : record.items()) members.push_back(member);
            EXPECT_EQ(members, c.members) << record.dump();
        }
        // The errors handed in come out unchanged beside the answer.
        EXPECT_EQ(errors, std::vector<std::string>{"e"});
        // Author counts are expected exactly when author_name is among the members, which holds
        // for the first case and for the two default ones.
        const bool counted = std::find(c.members.begin(), c.members.end(), "author_name") != c.members.end();
        ASSERT_EQ(answer.contains("author_commit_counts"), counted) << answer.dump();
        if (counted) {
            // A has s1 in o/zeta and s2 in o/alpha, which makes two items and two repositories; B
            // has s3 alone.
            EXPECT_EQ(answer["author_commit_counts"],
                      Json::parse(R"({"A": {"total_items": 2, "repositories": ["o/alpha", "o/zeta"]},
                                      "B": {"total_items": 1, "repositories": ["o/zeta"]}})"));
        }
    }
}

// The chord end to end on an application: both repositories collected, the callback's
// body delivered once to the saved URLs, and a failing member reported, not lost.
class CommitChord : public CommitTasks {
protected:
    // Runs the same checks whatever carries the tasks, so the caller must have app_ and cache_
    // ready first. It sends one chord that succeeds and then one with a failing member, over the
    // same context id and receiver.
    void deliver_and_check(const std::string& context_id) {
        seed_repository("acme", "app");
        seed_repository("acme", "lib");
        hand_off(context_id);
        const std::vector<std::string> repos{"acme/app", "acme/lib"};
        commit_tasks::SearchFilters filters;
        // This bound keeps April's pull request #3 out of both repositories.
        filters.until_date = at("2024-03-31T00:00:00");
        // The key is derived from digest, repositories and filters, so the values here have to
        // equal those sent with the chord for the callback to find its URLs.
        const std::string search_key = vesk_server_plugins::github::utils::generate_search_commit_key(digest_, repos, filters);
        vesk_test::CallbackReceiver receiver;
        // The URLs are saved before the chord is sent; with worker processes the callback could
        // otherwise run first and find none.
        vesk_server_plugins::common::save_callback_urls(*cache_, search_key, {receiver.url("/one"), receiver.url("/two")});

        app_->send(commit_tasks::commit_chord_signature(context_id, repos, commit_tasks::filters_to_json(filters), true));
        // Stops the test when deliveries are missing, since the at(0) reads below need a received
        // request.
        ASSERT_TRUE(receiver.wait_for(2, 60s)) << "no callback came";
        const Json body = Json::parse(receiver.received("/one").at(0).body);
        ASSERT_EQ(body["data"].size(), 2u);
        const Json& answer = body["data"][0];
        EXPECT_EQ(answer["repositories"], Json(repos));
        // #1 and #2 of each repository (#3 is in April): a1, shared, b1 each.
        EXPECT_EQ(answer["total_commits"], 6);
        // The total counts all six records while the list carries five, so the length of the list
        // must not be used as the total.
        EXPECT_EQ(answer["commits"].size(), 5u);
        // Two commits by Alice, a1 and shared, in each of two repositories make four.
        EXPECT_EQ(answer["author_commit_counts"]["Alice A"]["total_items"], 4);
        // The second part of the body holds the errors, and stays an empty list when nothing went
        // wrong.
        EXPECT_EQ(body["data"][1], Json::array());
        EXPECT_EQ(Json::parse(receiver.received("/two").at(0).body), body);
        // The callback used up the URL list, so the same search would need its URLs saved again.
        EXPECT_TRUE(commit_tasks::take_callback_urls(*cache_, search_key).empty());

        // A member that fails for good: the callers hear of it once.
        github_.script("GET", "/repos/acme/broken", 500, R"({"message":"Server Error"})", {}, 20);
        github_.add_repository("acme", "broken");
        const std::vector<std::string> broken{"acme/app", "acme/broken"};
        // Another set of repositories gives another key, so this list does not mix with the one
        // already taken.
        const std::string broken_key = vesk_server_plugins::github::utils::generate_search_commit_key(digest_, broken, filters);
        vesk_server_plugins::common::save_callback_urls(*cache_, broken_key, {receiver.url("/failed")});
        app_->send(commit_tasks::commit_chord_signature(context_id, broken, commit_tasks::filters_to_json(filters), false));
        ASSERT_TRUE(receiver.wait_for(1, 60s, "/failed")) << "the failure was not reported";
        const Json failed = Json::parse(receiver.received("/failed").at(0).body);
        // The answer is empty although acme/app was collected without trouble: one lost member
        // fails the whole chord.
        EXPECT_EQ(failed["data"][0]["total_commits"], 0);
        EXPECT_EQ(failed["data"][0]["commits"], Json::array());
        ASSERT_EQ(failed["data"][1].size(), 1u);
        // The error text goes to outside addresses, so it must not carry the access token.
        EXPECT_EQ(failed["data"][1][0].get<std::string>().find(token_), std::string::npos);
    }
};

TEST_F(CommitChord, DeliversInProcess) {
    use_local_task_app();
    deliver_and_check("ctx-local");
}

// The test process is just the sender here; the collecting and the delivery happen in two child
// processes that share Redis with it.
TEST_F(CommitChord, DeliversFromTwoWorkerProcessesOnRedis) {
    std::string redis_url;
    VESK_REQUIRE_SERVICE("VESK_TEST_REDIS_URL", redis_url);
    auto redis_side = vesk_test::use_redis_tasks(config_, redis_url);
    const std::string prefix = redis_side.prefix;
    // Cache and application are swapped together, so that the hand-off and URLs written by the
    // test land where the workers read them.
    cache_ = std::move(redis_side.cache);
    app_ = std::move(redis_side.app);

    // The workers start with the fake GitHub's settings, and so send their calls to it.
    std::map<std::string, std::string> env = github_.settings();
    env["VESK_REDIS_URL"] = redis_url;
    // Sender and workers must use the same prefix, or the tasks would wait in queues that nobody
    // reads.
    env["VESK_TASK_PREFIX"] = prefix;
    env["VESK_CALLBACK_ALLOWED_NETWORKS"] = "127.0.0.0/8";  // the workers deliver to the loopback receiver
    // Declared before the workers so that it is destroyed after them: the directory must outlive
    // the processes that log into it.
    vesk_test::TempDir logs;
    std::vector<std::unique_ptr<vesk_test::ChildProcess>> workers;
    for (int i = 0; i < 2; ++i) {
        workers.push_back(std::make_unique<vesk_test::ChildProcess>(
            VESK_BINARY, std::vector<std::string>{"worker", "--concurrency", "2", "--data-dir", data_.str()}, env,
            logs.str() + "/worker" + std::to_string(i) + ".log"));
    }
    // Nothing is sent until both workers have answered a ping, so start-up time does not eat into
    // the delivery timeouts.
    ASSERT_TRUE(vesk_test::wait_until([&] { return app_->ping(1s).size() >= 2; }, 20s)) << "the workers never answered";
    deliver_and_check("ctx-" + prefix);
}

}  // namespace github_commit_tasks_test
