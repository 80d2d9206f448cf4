#pragma once
// The fake GitHub's statistics side, in GitHub's REST shapes (@octokit/openapi examples
// contributor-activity-items, commit-activity-items, participation-stats):
//
//   GET /repos/{o}/{r}/stats/{contributors|commit_activity|participation}
//       202 {} a given number of times, then 200 with the seeded body; 204 without body
//       for a repository seeded empty; 404 for anything not seeded
//   GET /repos/{o}/{r}/contributors     paged (per_page, page, Link); anon=true|1 adds
//                                        the anonymous entries
//   GET /repos/{o}/{r}/commits          author/since/until read; the seeded count as one
//                                        commit a page with a Link "last"; 409 "Git
//                                        Repository is empty" for an empty repository
//   GET /users/{login}                  the seeded profile ({"login", "id", "name"}); 404
//   GET /orgs/{org}/members             the seeded member records, paged; 404
//   POST /_fake/statistics              seeds a reference example (program form)
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/github_fake_route.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_test {

class FakeGithubStats {
public:
    using Handler = GithubFakeHandler;
    using Route = GithubFakeRoute;

    void install(const Route& on);

    // `kind`: "contributors", "commit_activity" or "participation".
    void set_statistics(const std::string& full_name, const std::string& kind, vesk_core::Json body, int pending = 0);
    void set_no_statistics(const std::string& full_name, const std::string& kind);  // 204
    void set_contributors(const std::string& full_name, vesk_core::Json contributors, vesk_core::Json anonymous = vesk_core::Json::array());
    void set_commit_count(const std::string& full_name, const std::string& author, int count);
    void set_empty_repository(const std::string& full_name);
    void set_profile(const std::string& login, std::optional<std::string> name);
    void set_members(const std::string& organization, const std::vector<std::string>& logins);

    // The example bodies of GitHub's reference.
    static vesk_core::Json contributor_activity_example();
    static vesk_core::Json commit_activity_example();
    static vesk_core::Json participation_example();

private:
    struct Statistic {
        vesk_core::Json body;
        int pending = 0;
        bool none = false;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Statistic> statistics_;  // "owner/repo kind"
    std::map<std::string, std::pair<vesk_core::Json, vesk_core::Json>> contributors_;
    std::map<std::string, int> commit_counts_;     // "owner/repo author"
    std::map<std::string, bool> empty_repositories_;
    std::map<std::string, std::optional<std::string>> profiles_;
    std::map<std::string, std::vector<std::string>> members_;
};

}  // namespace vesk_test
