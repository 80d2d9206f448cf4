#include "fakes/github_fake_resources.hpp"

#include <httplib.h>

namespace vesk_test {

// The wire helpers of the fake GitHub (github_server.cpp).
namespace github_fake {
void answer(httplib::Response& res, int status, const vesk_core::Json& body);
void message(httplib::Response& res, int status, const std::string& text, const std::string& docs);
void answer_page(const httplib::Request& req, httplib::Response& res, const std::string& base, const vesk_core::Json& items,
                 const std::function<vesk_core::Json(const vesk_core::Json&)>& wrap);
vesk_core::Json user_json(const std::string& login, std::int64_t id);
}  // namespace github_fake

using vesk_core::Json;

namespace {

constexpr const char* kRestDocs = "https://docs.github.com/rest";

bool authorized(const httplib::Request& req, httplib::Response& res) {
    if (req.has_header("Authorization")) return true;
    github_fake::message(res, 401, "Requires authentication", kRestDocs);
    return false;
}

std::string repo_of(const httplib::Request& req) { return req.matches[1].str() + "/" + req.matches[2].str(); }

}  // namespace

void FakeGithubResources::set_items(const std::string& kind, const std::string& key, Json items) {
    std::lock_guard lock(mutex_);
    items_[kind + " " + key] = std::move(items);
}

void FakeGithubResources::set_languages(const std::string& full_name, Json languages) {
    std::lock_guard lock(mutex_);
    languages_[full_name] = std::move(languages);
}

void FakeGithubResources::add_organization(const std::string& login) {
    std::lock_guard lock(mutex_);
    organizations_[login] = true;
}

Json FakeGithubResources::comment_example(std::int64_t id, const std::string& created_at, const std::string& updated_at) {
    return Json{{"id", id},
                {"node_id", "MDEyOklzc3VlQ29tbWVudDE=" + std::to_string(id)},
                {"url", "https://api.github.com/repos/octocat/Hello-World/issues/comments/" + std::to_string(id)},
                {"html_url", "https://github.com/octocat/Hello-World/issues/1347#issuecomment-" + std::to_string(id)},
                {"body", "Me too"},
                {"user", github_fake::user_json("octocat", 1)},
                {"created_at", created_at},
                {"updated_at", updated_at},
                {"issue_url", "https://api.github.com/repos/octocat/Hello-World/issues/1347"},
                {"author_association", "COLLABORATOR"}};
}

Json FakeGithubResources::commit_example(const std::string& sha, const std::string& message) {
    const Json person{{"name", "Monalisa Octocat"}, {"email", "support@github.com"}, {"date", "2011-04-14T16:00:49Z"}};
    return Json{{"url", "https://api.github.com/repos/octocat/Hello-World/commits/" + sha},
                {"sha", sha},
                {"node_id", "MDY6Q29tbWl0NmRjYjA5YjViNTc4NzVmMzM0ZjYxYWViZWQ2OTVlMmU0MTkzZGI1ZQ=="},
                {"html_url", "https://github.com/octocat/Hello-World/commit/" + sha},
                {"comments_url", "https://api.github.com/repos/octocat/Hello-World/commits/" + sha + "/comments"},
                {"commit",
                 {{"url", "https://api.github.com/repos/octocat/Hello-World/git/commits/" + sha},
                  {"author", person},
                  {"committer", person},
                  {"message", message},
                  {"tree", {{"url", "https://api.github.com/repos/octocat/Hello-World/tree/" + sha}, {"sha", sha}}},
                  {"comment_count", 0},
                  {"verification", {{"verified", false}, {"reason", "unsigned"}, {"signature", nullptr}, {"payload", nullptr}}}}},
                {"author", github_fake::user_json("octocat", 1)},
                {"committer", github_fake::user_json("octocat", 1)},
                {"parents", Json::array({Json{{"url", "https://api.github.com/repos/octocat/Hello-World/commits/" + sha},
                                              {"sha", sha}}})}};
}

Json FakeGithubResources::collaborator_example(const std::string& login, std::int64_t id) {
    Json user = github_fake::user_json(login, id);
    user["permissions"] = Json{{"pull", true}, {"triage", true}, {"push", true}, {"maintain", false}, {"admin", false}};
    user["role_name"] = "write";
    return user;
}

Json FakeGithubResources::full_user_example(const std::string& login, std::int64_t id) {
    const std::string api = "https://api.github.com/users/" + login;
    return Json{{"login", login},
                {"id", id},
                {"node_id", "MDQ6VXNlcjE="},
                {"avatar_url", "https://github.com/images/error/octocat_happy.gif"},
                {"gravatar_id", ""},
                {"url", api},
                {"html_url", "https://github.com/" + login},
                {"followers_url", api + "/followers"},
                {"following_url", api + "/following{/other_user}"},
                {"gists_url", api + "/gists{/gist_id}"},
                {"starred_url", api + "/starred{/owner}{/repo}"},
                {"subscriptions_url", api + "/subscriptions"},
                {"organizations_url", api + "/orgs"},
                {"repos_url", api + "/repos"},
                {"events_url", api + "/events{/privacy}"},
                {"received_events_url", api + "/received_events"},
                {"type", "User"},
                {"site_admin", false}};
}

Json FakeGithubResources::full_issue_example(int number) {
    const std::string n = std::to_string(number);
    const std::string api = "https://api.github.com/repos/octocat/Hello-World/issues/" + n;
    return Json{
        {"id", 1000 + number},
        {"node_id", "MDU6SXNzdWUx"},
        {"url", api},
        {"repository_url", "https://api.github.com/repos/octocat/Hello-World"},
        {"labels_url", api + "/labels{/name}"},
        {"comments_url", api + "/comments"},
        {"events_url", api + "/events"},
        {"html_url", "https://github.com/octocat/Hello-World/issues/" + n},
        {"number", number},
        {"state", "open"},
        {"title", "Found a bug \"quoted\" caf\u00e9"},
        {"body", "I'm having a problem with this.\n\ttab \\ slash"},
        {"user", full_user_example("octocat", 1)},
        {"labels", Json::array({Json{{"id", 208045946},
                                     {"node_id", "MDU6TGFiZWwyMDgwNDU5NDY="},
                                     {"url", "https://api.github.com/repos/octocat/Hello-World/labels/bug"},
                                     {"name", "bug"},
                                     {"description", "Something isn't working"},
                                     {"color", "f29513"},
                                     {"default", true}}})},
        {"assignee", full_user_example("hubot", 2)},
        {"assignees", Json::array({full_user_example("hubot", 2), full_user_example("other", 3)})},
        {"milestone",
         {{"url", "https://api.github.com/repos/octocat/Hello-World/milestones/1"},
          {"html_url", "https://github.com/octocat/Hello-World/milestones/v1.0"},
          {"labels_url", "https://api.github.com/repos/octocat/Hello-World/milestones/1/labels"},
          {"id", 1002604},
          {"node_id", "MDk6TWlsZXN0b25lMTAwMjYwNA=="},
          {"number", 1},
          {"state", "open"},
          {"title", "v1.0"},
          {"description", "Tracking milestone for version 1.0"},
          {"creator", full_user_example("octocat", 1)},
          {"open_issues", 4},
          {"closed_issues", 8},
          {"created_at", "2011-04-10T20:09:31Z"},
          {"updated_at", "2014-03-03T18:58:10Z"},
          {"closed_at", "2013-02-12T13:22:01Z"},
          {"due_on", "2012-10-09T23:39:01Z"}}},
        {"locked", true},
        {"active_lock_reason", "too heated"},
        {"comments", 0},
        {"pull_request",
         {{"url", "https://api.github.com/repos/octocat/Hello-World/pulls/1347"},
          {"html_url", "https://github.com/octocat/Hello-World/pull/1347"},
          {"diff_url", "https://github.com/octocat/Hello-World/pull/1347.diff"},
          {"patch_url", "https://github.com/octocat/Hello-World/pull/1347.patch"}}},
        {"closed_at", nullptr},
        {"created_at", "2011-04-22T13:33:48Z"},
        {"updated_at", "2011-04-22T13:33:48Z"},
        {"closed_by", full_user_example("octocat", 1)},
        {"author_association", "COLLABORATOR"},
        {"state_reason", "completed"},
        {"repository", {{"id", 1296269}, {"name", "Hello-World"}, {"full_name", "octocat/Hello-World"}}}};
}

Json FakeGithubResources::release_example(std::int64_t id, const std::string& tag) {
    return Json{{"url", "https://api.github.com/repos/octocat/Hello-World/releases/" + std::to_string(id)},
                {"html_url", "https://github.com/octocat/Hello-World/releases/" + tag},
                {"assets_url", "https://api.github.com/repos/octocat/Hello-World/releases/" + std::to_string(id) + "/assets"},
                {"upload_url", "https://uploads.github.com/repos/octocat/Hello-World/releases/" + std::to_string(id) +
                                   "/assets{?name,label}"},
                {"tarball_url", "https://api.github.com/repos/octocat/Hello-World/tarball/" + tag},
                {"zipball_url", "https://api.github.com/repos/octocat/Hello-World/zipball/" + tag},
                {"id", id},
                {"node_id", "MDc6UmVsZWFzZTE="},
                {"tag_name", tag},
                {"target_commitish", "master"},
                {"name", tag},
                {"body", "Description of the release"},
                {"draft", false},
                {"prerelease", false},
                {"created_at", "2013-02-27T19:35:32Z"},
                {"published_at", "2013-02-27T19:35:32Z"},
                {"author", github_fake::user_json("octocat", 1)},
                {"assets", Json::array()}};
}

Json FakeGithubResources::issue_from(const std::string& full_name, std::int64_t number, const Json& body) const {
    const std::string n = std::to_string(number);
    Json labels = Json::array();
    for (const auto& name : body.value("labels", Json::array())) {
        labels.push_back(Json{{"id", 208045946},
                              {"node_id", "MDU6TGFiZWwyMDgwNDU5NDY="},
                              {"url", "https://api.github.com/repos/" + full_name + "/labels/" + name.get<std::string>()},
                              {"name", name},
                              {"description", nullptr},
                              {"color", "f29513"},
                              {"default", false}});
    }
    Json assignees = Json::array();
    for (const auto& login : body.value("assignees", Json::array())) {
        assignees.push_back(github_fake::user_json(login.get<std::string>(), 2));
    }
    return Json{{"id", 2000 + number},
                {"node_id", "MDU6SXNzdWUx"},
                {"url", "https://api.github.com/repos/" + full_name + "/issues/" + n},
                {"repository_url", "https://api.github.com/repos/" + full_name},
                {"labels_url", "https://api.github.com/repos/" + full_name + "/issues/" + n + "/labels{/name}"},
                {"comments_url", "https://api.github.com/repos/" + full_name + "/issues/" + n + "/comments"},
                {"events_url", "https://api.github.com/repos/" + full_name + "/issues/" + n + "/events"},
                {"html_url", "https://github.com/" + full_name + "/issues/" + n},
                {"number", number},
                {"state", "open"},
                {"title", body.value("title", "")},
                {"body", body.contains("body") ? body["body"] : Json(nullptr)},
                {"user", github_fake::user_json("octocat", 1)},
                {"labels", labels},
                {"assignee", assignees.empty() ? Json(nullptr) : assignees[0]},
                {"assignees", assignees},
                {"milestone", nullptr},
                {"locked", false},
                {"comments", 0},
                {"closed_at", nullptr},
                {"created_at", "2011-04-22T13:33:48Z"},
                {"updated_at", "2011-04-22T13:33:48Z"},
                {"author_association", "COLLABORATOR"}};
}

void FakeGithubResources::install(const Route& on) {
    on("POST", R"(/repos/([^/]+)/([^/]+)/issues)", [this](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res)) return;
        Json body;
        try {
            body = Json::parse(req.body);
        } catch (const std::exception&) {
            return github_fake::message(res, 400, "Problems parsing JSON", kRestDocs);
        }
        if (!body.is_object() || !body.contains("title")) {
            return github_fake::answer(res, 422, Json{{"message", "Validation Failed"},
                                                      {"errors", Json::array({Json{{"resource", "Issue"},
                                                                                   {"field", "title"},
                                                                                   {"code", "missing_field"}}})},
                                                      {"documentation_url", kRestDocs}});
        }
        std::lock_guard lock(mutex_);
        const std::string full_name = repo_of(req);
        const std::int64_t number = ++next_number_[full_name];
        Json issue = issue_from(full_name, number, body);
        created_[full_name + "#" + std::to_string(number)] = issue;
        github_fake::answer(res, 201, issue);
    });
    on("GET", R"(/repos/([^/]+)/([^/]+)/issues/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res)) return;
        std::lock_guard lock(mutex_);
        const auto it = created_.find(repo_of(req) + "#" + req.matches[3].str());
        if (it == created_.end()) return github_fake::message(res, 404, "Not Found", kRestDocs);
        github_fake::answer(res, 200, it->second);
    });
    const auto listing = [this, on](const std::string& pattern, const std::string& kind, bool by_issue) {
        on("GET", pattern, [this, kind, by_issue](const httplib::Request& req, httplib::Response& res) {
            if (!authorized(req, res)) return;
            std::lock_guard lock(mutex_);
            const std::string key = repo_of(req) + (by_issue ? "#" + req.matches[3].str() : "");
            const auto it = items_.find(kind + " " + key);
            if (it == items_.end()) return github_fake::message(res, 404, "Not Found", kRestDocs);
            github_fake::answer_page(req, res, "https://api.github.com/repositories/1296269/" + kind, it->second,
                                     [](const Json& page) { return page; });
        });
    };
    listing(R"(/repos/([^/]+)/([^/]+)/issues/(\d+)/comments)", "comments", true);
    listing(R"(/repos/([^/]+)/([^/]+)/commits)", "commits", false);
    listing(R"(/repos/([^/]+)/([^/]+)/collaborators)", "collaborators", false);
    listing(R"(/repos/([^/]+)/([^/]+)/releases)", "releases", false);
    on("GET", R"(/repos/([^/]+)/([^/]+)/languages)", [this](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res)) return;
        std::lock_guard lock(mutex_);
        const auto it = languages_.find(repo_of(req));
        github_fake::answer(res, 200, it == languages_.end() ? Json::object() : it->second);
    });
    on("GET", R"(/orgs/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res)) return;
        std::lock_guard lock(mutex_);
        const std::string login = req.matches[1].str();
        if (!organizations_.count(login)) return github_fake::message(res, 404, "Not Found", kRestDocs);
        github_fake::answer(res, 200, Json{{"login", login}, {"id", 1}, {"node_id", "MDEyOk9yZ2FuaXphdGlvbjE="},
                                           {"url", "https://api.github.com/orgs/" + login}, {"type", "Organization"}});
    });
}

}  // namespace vesk_test
