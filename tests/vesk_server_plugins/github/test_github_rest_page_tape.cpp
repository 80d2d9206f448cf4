// Pages of GitHub's REST lists read straight from their text against the same pages read
// as trees with each item's from_dict: wherever the tape gives a page it is the tree's,
// record for record; what it leaves (lax forms, refusals, the rare empty nested member) is
// the tree's to read or refuse.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes/github_fake_resources.hpp"
#include "vesk_server_plugins/github/entities/rest_page_tape.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace github_rest_page_tape_test {
namespace {

using vesk_core::Json;
namespace entities = vesk_server_plugins::github::entities;
using vesk_server_plugins::handler::model::model_to_json;
using vesk_test::FakeGithubResources;

Json user(const std::string& login, int id) { return FakeGithubResources::full_user_example(login, id); }

Json release_example(int id) {
    Json release = FakeGithubResources::release_example(id, "v1.0." + std::to_string(id));
    release["author"] = user("octocat", 1);
    release["assets"] = Json::array({Json{{"url", "https://api.github.com/repos/octocat/Hello-World/releases/assets/1"},
                                          {"browser_download_url", "https://github.com/octocat/Hello-World/releases/v1/example.zip"},
                                          {"id", 1},
                                          {"node_id", "MDEyOlJlbGVhc2VBc3NldDE="},
                                          {"name", "example.zip"},
                                          {"label", "short description"},
                                          {"state", "uploaded"},
                                          {"content_type", "application/zip"},
                                          {"size", 1024},
                                          {"download_count", 42},
                                          {"created_at", "2013-02-27T19:35:32Z"},
                                          {"updated_at", "2013-02-27T19:35:32Z"},
                                          {"uploader", user("octocat", 1)}}});
    release["reactions"] = Json{{"url", "https://api.github.com/repos/octocat/Hello-World/releases/1/reactions"},
                                {"total_count", 5}, {"+1", 3}, {"-1", 1}, {"laugh", 0}, {"confused", 0},
                                {"heart", 1}, {"hooray", 0}, {"eyes", 0}, {"rocket", 0}};
    return release;
}

// The page read both ways: the tape's records, or nothing when it left the text; the
// tree's records, or the text of its refusal.
template <class Record>
struct Outcome {
    std::optional<std::vector<Record>> tape;
    std::optional<std::vector<Record>> tree;
    std::string tree_error;
};

template <class Record>
Outcome<Record> read_both(const std::string& text) {
    Outcome<Record> outcome;
    std::vector<Record> records;
    if (entities::read_rest_page(text, records)) {
        outcome.tape = std::move(records);
    } else {
        EXPECT_TRUE(records.empty()) << "a page the tape left must hold no records";
    }
    try {
        const Json data = Json::parse(text);
        std::vector<Record> tree;
        if (data.is_array()) {
            for (const auto& item : data) tree.push_back(Record::from_dict(item));
        }
        outcome.tree = std::move(tree);
    } catch (const std::exception& error) {
        outcome.tree_error = error.what();
    }
    return outcome;
}

template <class Record>
Json dump_all(const std::vector<Record>& records) {
    Json out = Json::array();
    for (const auto& record : records) out.push_back(model_to_json(record));
    return out;
}

template <class Record>
void expect_tape_reads_as_tree(const std::string& text, const std::string& name) {
    SCOPED_TRACE(name);
    const auto outcome = read_both<Record>(text);
    ASSERT_TRUE(outcome.tape) << "the tape left the page to the tree; the tree: " << outcome.tree_error;
    ASSERT_TRUE(outcome.tree) << outcome.tree_error;
    EXPECT_EQ(dump_all(*outcome.tape), dump_all(*outcome.tree));
}

template <class Record>
void expect_left_to_the_tree(const std::string& text, const std::string& name) {
    SCOPED_TRACE(name);
    const auto outcome = read_both<Record>(text);
    EXPECT_FALSE(outcome.tape);
}

struct ItemCase {
    const char* name;
    std::function<void(Json&)> change;
    bool tape_reads;  // false: the tape leaves it, and the tree reads or refuses it
};

template <class Record>
void run_cases(const Json& example, const std::vector<ItemCase>& cases) {
    for (const auto& item_case : cases) {
        Json item = example;
        item_case.change(item);
        const std::string text = Json::array({example, item}).dump();
        if (item_case.tape_reads) {
            expect_tape_reads_as_tree<Record>(text, item_case.name);
        } else {
            expect_left_to_the_tree<Record>(text, item_case.name);
        }
    }
}

TEST(GithubRestPageTape, IssuesReadAsTheirFromDictReadsThem) {
    run_cases<entities::Issue>(
        FakeGithubResources::full_issue_example(1347),
        {
            {"as GitHub sends it", [](Json&) {}, true},
            {"dates with offsets and fractions",
             [](Json& i) {
                 i["created_at"] = "2024-02-03T04:05:06.789+07:00";
                 i["closed_at"] = "2024-02-03T04:05:06+00:00";
                 i["milestone"]["due_on"] = "2024-02-03T04:05:06.5Z";
             },
             true},
            {"nulls where GitHub may send them",
             [](Json& i) {
                 for (const char* key : {"user", "assignee", "milestone", "pull_request", "closed_by", "body",
                                         "assignees", "created_at"}) {
                     i[key] = nullptr;
                 }
             },
             true},
            {"optional members missing",
             [](Json& i) {
                 for (const char* key : {"user", "assignee", "assignees", "milestone", "pull_request", "closed_at",
                                         "closed_by", "state_reason", "repository", "active_lock_reason"}) {
                     i.erase(key);
                 }
             },
             true},
            {"unknown members", [](Json& i) { i["reactions"] = Json{{"+1", 3}, {"url", "x"}}; }, true},
            {"a user with few members", [](Json& i) { i["user"] = Json{{"login", "mona"}}; }, true},
            {"an empty user", [](Json& i) { i["user"] = Json::object(); }, false},
            {"an empty milestone", [](Json& i) { i["milestone"] = false; }, false},
            {"a number as a text", [](Json& i) { i["number"] = "5"; }, false},
            {"a number with a fraction", [](Json& i) { i["comments"] = 1.5; }, false},
            {"a flag as a number", [](Json& i) { i["locked"] = 1; }, false},
            {"a required member missing", [](Json& i) { i.erase("title"); }, false},
            {"created at missing", [](Json& i) { i.erase("created_at"); }, false},
            {"an empty date", [](Json& i) { i["updated_at"] = ""; }, false},
            {"a date that does not parse", [](Json& i) { i["updated_at"] = "yesterday"; }, false},
            {"a label without its id", [](Json& i) { i["labels"][0].erase("id"); }, false},
            {"not an object", [](Json& i) { i = 5; }, false},
        });
}

TEST(GithubRestPageTape, CommitsCollaboratorsAndReleasesReadAsTheirFromDictReadsThem) {
    run_cases<entities::Commit>(
        FakeGithubResources::commit_example("6dcb09b5b57875f334f61aebed695e2e4193db5e", "Fix all the bugs"),
        {
            {"as GitHub sends it", [](Json&) {}, true},
            {"a verified signature",
             [](Json& c) {
                 c["commit"]["verification"] = Json{{"verified", true},
                                                    {"reason", "valid"},
                                                    {"signature", "-----BEGIN PGP SIGNATURE-----"},
                                                    {"payload", "tree 6dcb"},
                                                    {"verified_at", "2024-01-02T03:04:05Z"}};
                 c["commit"]["author"]["date"] = "2011-04-14T16:00:49-07:00";
             },
             true},
            {"author and committer null",
             [](Json& c) {
                 c["commit"]["author"] = nullptr;
                 c["author"] = nullptr;
             },
             true},
            {"stats and files",
             [](Json& c) {
                 c["stats"] = Json{{"additions", 104}, {"deletions", 4}, {"total", 108}};
                 c["files"] = Json::array({Json{{"sha", "bbcd538c8e72b8c175046e27cc8f907076331401"},
                                                {"filename", "file1.txt"},
                                                {"status", "added"},
                                                {"additions", 103},
                                                {"deletions", 21},
                                                {"changes", 124},
                                                {"blob_url", "b"},
                                                {"raw_url", "r"},
                                                {"contents_url", "c"},
                                                {"patch", "@@ -29,7 +29,7 @@"}}});
             },
             true},
            {"a file of an unknown status", [](Json& c) { c["files"] = Json::array({Json{{"status", "moved"}}}); },
             false},
            {"an empty committer", [](Json& c) { c["commit"]["committer"] = Json::object(); }, false},
            {"a date that does not parse", [](Json& c) { c["commit"]["author"]["date"] = "2011-13-14"; }, false},
            {"no commit details", [](Json& c) { c.erase("commit"); }, false},
        });
    run_cases<entities::Collaborator>(FakeGithubResources::collaborator_example("octocat", 1),
                                      {
                                          {"as GitHub sends it", [](Json&) {}, true},
                                          {"no permissions", [](Json& c) { c.erase("permissions"); }, true},
                                          {"permissions null", [](Json& c) { c["permissions"] = nullptr; }, false},
                                          {"a permission missing",
                                           [](Json& c) { c["permissions"].erase("pull"); }, false},
                                      });
    run_cases<entities::Release>(release_example(1),
                                 {
                                     {"as GitHub sends it", [](Json&) {}, true},
                                     {"a date with an offset, kept as written",
                                      [](Json& r) { r["created_at"] = "2013-02-27T19:35:32+02:00"; }, true},
                                     {"not published", [](Json& r) { r["published_at"] = nullptr; }, true},
                                     {"a date of another type", [](Json& r) { r["created_at"] = 5; }, false},
                                     {"an asset's uploader missing", [](Json& r) { r["assets"][0].erase("uploader"); },
                                      false},
                                 });
}

TEST(GithubRestPageTape, PagesOfOtherShapesAndTextsTheTapeReadsOtherwise) {
    expect_tape_reads_as_tree<entities::Release>("[]", "an empty page");
    expect_tape_reads_as_tree<entities::Release>(R"({"message":"not a list"})", "an object gives no records");
    expect_tape_reads_as_tree<entities::Release>("null", "null gives no records");
    // A repeated key's last value wins on both roads.
    Json release = release_example(7);
    std::string text = Json::array({release}).dump();
    text.insert(text.find("\"id\":7"), R"("id":1,)");
    expect_tape_reads_as_tree<entities::Release>(text, "a repeated key");
    expect_left_to_the_tree<entities::Release>("[{", "a text that is no JSON");
    release["id"] = 18446744073709551615ULL;
    expect_left_to_the_tree<entities::Release>(Json::array({release}).dump(), "an id past 63 bits");
}

}  // namespace
}  // namespace github_rest_page_tape_test
