#pragma once
// The GraphQL side of the fake GitHub: seeded issues, pull requests, organisation
// projects and user contributions, answered by operation name in the shapes GitHub's
// schema gives the fields our documents select, paged by the variables received.
//
//   Issue, PullRequest                      repository.issue / pullRequest(number)
//   Issues, PullRequests                    filtered (states, labels), ordered (orderBy),
//                                           paged by first/after/last/before
//   IssueProjectDetails,
//   PullRequestProjectDetails               number, projectItems, projectsV2 per node
//   GetProjectList                          organization.projectsV2; its page arguments
//                                           are read from the document's text
//   userContributions,
//   userContributionsPagination             contributionsCollection per kind present in
//                                           the document; later pages after $fragmentCursor
//
// Unknown repositories, users and organisations get GitHub's NOT_FOUND errors. Cursors
// are opaque texts standing for a position in a list.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_test {

class FakeGithubGraphql {
public:
    // Nodes as the issue and pull-request fragments select them.
    static vesk_core::Json issue_node(const std::string& owner, const std::string& repo, int number);
    static vesk_core::Json pull_request_node(const std::string& owner, const std::string& repo, int number);
    // A board item of `project` (a ProjectItemFragment node without content).
    static vesk_core::Json project_item_node(int project, const std::string& status);
    static vesk_core::Json project_node(const std::string& org, int number);

    void add_issue(const std::string& owner, const std::string& repo, vesk_core::Json node);
    // Issues numbered 1..count, every third one closed, every fifth on a board.
    void add_issues(const std::string& owner, const std::string& repo, int count);
    void add_pull_request(const std::string& owner, const std::string& repo, vesk_core::Json node);
    void add_pull_requests(const std::string& owner, const std::string& repo, int count);
    void add_project(const std::string& org, vesk_core::Json node);
    // One contribution node of `kind` ("commit", "issue", "pull_request",
    // "pull_request_review") by `login` in "owner/name".
    void add_contribution(const std::string& login, const std::string& kind, const std::string& repository,
                          vesk_core::Json node);
    // `count` issue contributions numbered 1..count.
    void add_issue_contributions(const std::string& login, const std::string& repository, int count);

    // The whole answer {"data", "errors"}, or nothing for an operation this fake lacks.
    std::optional<vesk_core::Json> answer(const std::string& operation, const std::string& document,
                                          const vesk_core::Json& variables) const;

private:
    using Nodes = std::vector<vesk_core::Json>;
    vesk_core::Json repository_answer(const std::string& operation, const vesk_core::Json& variables) const;
    vesk_core::Json project_list_answer(const std::string& document, const vesk_core::Json& variables) const;
    vesk_core::Json contributions_answer(const std::string& document, const vesk_core::Json& variables,
                                         bool later_page) const;

    mutable std::mutex mutex_;
    std::map<std::string, Nodes> issues_;         // "owner/name" -> nodes
    std::map<std::string, Nodes> pull_requests_;  // "owner/name" -> nodes
    std::map<std::string, Nodes> projects_;       // org -> nodes
    // login -> kind -> "owner/name" -> nodes
    std::map<std::string, std::map<std::string, std::map<std::string, Nodes>>> contributions_;
};

}  // namespace vesk_test
