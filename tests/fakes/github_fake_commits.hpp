#pragma once
// The fake GitHub's pull requests with their commits, and its Projects V2 boards:
//
//   GET  /search/issues?q=repo:o/r is:pr author:a created:A..B   the seeded pull requests
//        ("created:>=A", "created:<=B" too), {"total_count", "incomplete_results",
//        "items"} paged by per_page and page, as @octokit/fixtures' search-issues
//   GET  /repos/{o}/{r}/pulls/{n}            a pull request; 404
//   GET  /repos/{o}/{r}/pulls/{n}/commits    its commits, paged (shape of the commit
//                                            items of GitHub's REST reference)
//   POST /graphql GetProjectItems            organization.projectV2.items, 100 a page
//                                            after $cursor; a chosen page can fail
//
// Only searches naming a repository with seeded pull requests are answered here; every
// other search keeps the fake's own items.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_test {

class FakeGithubPullCommits {
public:
    struct Answer {
        int status = 200;
        vesk_core::Json body;
    };

    // One entry of a pull request's commit list. A null login leaves "author" null (a
    // commit with no linked account).
    static vesk_core::Json commit_item(const std::string& sha, const std::optional<std::string>& login,
                                       const std::string& name, const std::string& date = "2024-03-02T10:00:00Z",
                                       const std::string& message = "Change things");
    // A board item node as ProjectItemFragment selects it, with content; `fields` are
    // ready fieldValues nodes.
    static vesk_core::Json board_item(const std::string& id, const std::string& status,
                                      std::vector<vesk_core::Json> fields = {},
                                      const std::string& created_at = "2024-01-10T08:00:00Z");
    static vesk_core::Json text_field(const std::string& name, const std::string& text);
    static vesk_core::Json number_field(const std::string& name, double number);
    static vesk_core::Json date_field(const std::string& name, const std::string& date);
    static vesk_core::Json select_field(const std::string& name, const std::string& option);

    // A pull request of "owner/name" created on `created` (YYYY-MM-DD).
    void add_pull_request(const std::string& full_name, int number, const std::string& state, const std::string& author,
                          const std::string& created, std::vector<vesk_core::Json> commits);
    // GET of that pull request answers `status` (the commits still answer).
    void fail_pull_request(const std::string& full_name, int number, int status);
    void add_board(const std::string& org, int number, std::vector<vesk_core::Json> items);
    // The board's page `page_index` (0 first) answers `status` with GitHub's message.
    void fail_board_page(const std::string& org, int number, int page_index, int status = 502);

    std::optional<Answer> search(const std::string& q, int page, int per_page) const;
    std::optional<Answer> pull_request(const std::string& full_name, int number) const;
    std::optional<Answer> commits(const std::string& full_name, int number, int page, int per_page) const;
    std::optional<Answer> graphql(const std::string& operation, const vesk_core::Json& variables) const;

private:
    struct Pull {
        int number = 0;
        std::string state, author, created;
        std::vector<vesk_core::Json> commits;
        int status = 200;
    };
    struct Board {
        std::vector<vesk_core::Json> items;
        std::map<int, int> failing_pages;
    };

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Pull>> pulls_;  // "owner/name" -> in creation order
    std::map<std::string, Board> boards_;             // "org#number"
};

}  // namespace vesk_test
