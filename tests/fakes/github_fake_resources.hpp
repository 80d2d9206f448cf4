#pragma once
// The fake GitHub's repository resources, in GitHub's REST shapes (@octokit/openapi
// examples issue, issue-comment-items, commit-items, collaborator-items, release-items,
// language):
//
//   POST /repos/{o}/{r}/issues                 201 the new issue (number counted up)
//   GET  /repos/{o}/{r}/issues/{n}              the created issue; 404
//   GET  /repos/{o}/{r}/issues/{n}/comments     the seeded comments, paged with Link
//   GET  /repos/{o}/{r}/commits|collaborators|releases   seeded items, paged
//   GET  /repos/{o}/{r}/languages               the seeded mapping ({} when none)
//   GET  /orgs/{org}                            the organisation; 404 unless seeded
// A request without "Authorization" gets 401 "Requires authentication".
#include <map>
#include <mutex>
#include <string>

#include "fakes/github_fake_route.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_test {

class FakeGithubResources {
public:
    using Handler = GithubFakeHandler;
    using Route = GithubFakeRoute;

    void install(const Route& on);

    // `kind`: "comments" (key "owner/repo#n"), or "commits", "collaborators",
    // "releases" (key "owner/repo"); items in GitHub's list order.
    void set_items(const std::string& kind, const std::string& key, vesk_core::Json items);
    void set_languages(const std::string& full_name, vesk_core::Json languages);
    void add_organization(const std::string& login);

    // GitHub's example objects, numbered or named as given.
    static vesk_core::Json comment_example(std::int64_t id, const std::string& created_at, const std::string& updated_at);
    static vesk_core::Json commit_example(const std::string& sha, const std::string& message);
    static vesk_core::Json collaborator_example(const std::string& login, std::int64_t id);
    static vesk_core::Json release_example(std::int64_t id, const std::string& tag);
    // A user with every member GitHub's REST lists send (the seeded items carry fewer).
    static vesk_core::Json full_user_example(const std::string& login, std::int64_t id);
    // An issue with every member GitHub's REST issue lists send: labels, assignees, a
    // milestone, a pull-request reference, texts with quotes and escapes.
    static vesk_core::Json full_issue_example(int number);

private:
    vesk_core::Json issue_from(const std::string& full_name, std::int64_t number, const vesk_core::Json& body) const;

    mutable std::mutex mutex_;
    std::map<std::string, vesk_core::Json> items_;     // "kind key" -> list
    std::map<std::string, vesk_core::Json> created_;   // "owner/repo#n" -> issue
    std::map<std::string, std::int64_t> next_number_;  // "owner/repo" -> next issue number
    std::map<std::string, vesk_core::Json> languages_;
    std::map<std::string, bool> organizations_;
};

}  // namespace vesk_test
