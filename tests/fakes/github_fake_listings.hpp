#pragma once
// The fake GitHub's repository listings with their query and paging:
//
//   GET /repos/{owner}/{repo}/issues   state (open|closed|all, default open), creator,
//                                      assignee, labels (comma-separated, all present),
//                                      milestone (number), since (updated at or after),
//                                      sort (created|updated|comments), direction
//   GET /repos/{owner}/{repo}/pulls    state, sort (created|updated), direction
//
// both paged by per_page (default 30, at most 100) and page, with a "Link" header as
// GitHub writes it (next, last, first, prev) when there is more than one page. Items
// are the raw objects the tests seed (shapes after @octokit/fixtures paginate-issues
// and @octokit/openapi's pull-request examples; issue_object and pull_object make
// typical ones). A page can be made to fail with GitHub's 500.
//
// The fake GitHub serves them; each listing answers concurrently with every other call
// (no lock is held while the per-call latency passes).
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "vesk_core/helpers/json_types.hpp"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vesk_test {

class FakeGithubListings {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    using Route = std::function<void(const std::string& method, const std::string& pattern, Handler handler)>;

    // A raw issue: number, title, user, labels, state, created_at/updated_at texts.
    static vesk_core::Json issue_object(const std::string& full_name, int number, const std::string& login,
                                        const std::string& created_at);
    // A raw pull request; merged_at null unless given.
    static vesk_core::Json pull_object(const std::string& full_name, int number, const std::string& login,
                                       const std::string& created_at, const std::string& updated_at,
                                       const std::optional<std::string>& merged_at = std::nullopt);

    void add_issue(const std::string& full_name, vesk_core::Json issue);
    void add_pull(const std::string& full_name, vesk_core::Json pull);
    // Page `page` of that listing ("issues" or "pulls") answers 500 from now on.
    void fail_page(const std::string& full_name, const std::string& listing, int page);
    bool has_issues(const std::string& full_name) const;

    // Registers both listings through `route`; `authorized` checks the bearer token;
    // `other_issues` answers issue listings of repositories seeded elsewhere.
    void install(const Route& route, std::function<bool(const httplib::Request&)> authorized, Handler other_issues);

private:
    void answer_listing(const httplib::Request& req, httplib::Response& res, const std::string& listing) const;

    mutable std::mutex mutex_;
    std::map<std::string, vesk_core::Json> issues_;  // "owner/name" -> array
    std::map<std::string, vesk_core::Json> pulls_;
    std::set<std::tuple<std::string, std::string, int>> failing_pages_;
    std::function<bool(const httplib::Request&)> authorized_;
};

}  // namespace vesk_test
