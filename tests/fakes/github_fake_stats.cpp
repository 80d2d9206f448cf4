#include "fakes/github_fake_stats.hpp"

#include <httplib.h>

#include <algorithm>

#include "fakes/github_fake_paging.hpp"

namespace vesk_test {

using vesk_core::Json;

namespace {

constexpr const char* kStatsJson = "application/json; charset=utf-8";

void stats_answer(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), kStatsJson);
}

void stats_not_found(httplib::Response& res, const char* docs) {
    stats_answer(res, 404, Json{{"message", "Not Found"}, {"documentation_url", docs}});
}

std::int64_t stats_param(const httplib::Request& req, const char* name, std::int64_t fallback) {
    if (!req.has_param(name)) return fallback;
    try {
        return std::stoll(req.get_param_value(name));
    } catch (const std::exception&) {
        return fallback;
    }
}

// One page of `items` with GitHub's Link header for the pages around it.
void stats_page(const httplib::Request& req, httplib::Response& res, const std::string& base, const Json& items) {
    const std::int64_t per_page = std::clamp<std::int64_t>(stats_param(req, "per_page", 30), 1, 100);
    const std::int64_t page = std::max<std::int64_t>(stats_param(req, "page", 1), 1);
    const auto size = static_cast<std::int64_t>(items.size());
    const std::int64_t last = std::max<std::int64_t>((size + per_page - 1) / per_page, 1);
    Json out = Json::array();
    const auto slice = fake_page_slice(page, per_page, size);
    for (std::int64_t i = slice.first; i < slice.end; ++i) out.push_back(items[i]);
    std::string link;
    const auto rel = [&](std::int64_t number, const char* name) {
        link += (link.empty() ? "" : ", ") + std::string("<") + base + "?per_page=" + std::to_string(per_page) +
                "&page=" + std::to_string(number) + ">; rel=\"" + name + "\"";
    };
    if (page > 1) rel(page - 1, "prev");
    if (page < last) rel(page + 1, "next");
    if (last > 1) {
        rel(last, "last");
        rel(1, "first");
    }
    if (!link.empty()) res.set_header("Link", link);
    stats_answer(res, 200, out);
}

Json stats_week(std::int64_t week, std::int64_t a, std::int64_t d, std::int64_t c) {
    return Json{{"w", week}, {"a", a}, {"d", d}, {"c", c}};
}

}  // namespace

Json FakeGithubStats::contributor_activity_example() {
    return Json::array({Json{{"author", Json{{"login", "octocat"}, {"id", 1}, {"node_id", "MDQ6VXNlcjE="},
                                             {"type", "User"}, {"site_admin", false}}},
                             {"total", 135},
                             {"weeks", Json::array({stats_week(1367712000, 6898, 77, 10)})}}});
}

Json FakeGithubStats::commit_activity_example() {
    return Json::array({Json{{"days", Json::array({0, 3, 26, 20, 39, 1, 0})}, {"total", 89}, {"week", 1336280400}}});
}

Json FakeGithubStats::participation_example() {
    Json all = Json::array();
    Json owner = Json::array();
    for (int i = 0; i < 52; ++i) {
        all.push_back(i % 7);
        owner.push_back(i % 3);
    }
    return Json{{"all", all}, {"owner", owner}};
}

void FakeGithubStats::set_statistics(const std::string& full_name, const std::string& kind, Json body, int pending) {
    std::lock_guard lock(mutex_);
    statistics_[full_name + " " + kind] = Statistic{std::move(body), pending, false};
}

void FakeGithubStats::set_no_statistics(const std::string& full_name, const std::string& kind) {
    std::lock_guard lock(mutex_);
    statistics_[full_name + " " + kind] = Statistic{nullptr, 0, true};
}

void FakeGithubStats::set_contributors(const std::string& full_name, Json contributors, Json anonymous) {
    std::lock_guard lock(mutex_);
    contributors_[full_name] = {std::move(contributors), std::move(anonymous)};
}

void FakeGithubStats::set_commit_count(const std::string& full_name, const std::string& author, int count) {
    std::lock_guard lock(mutex_);
    commit_counts_[full_name + " " + author] = count;
}

void FakeGithubStats::set_empty_repository(const std::string& full_name) {
    std::lock_guard lock(mutex_);
    empty_repositories_[full_name] = true;
}

void FakeGithubStats::set_profile(const std::string& login, std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    profiles_[login] = std::move(name);
}

void FakeGithubStats::set_members(const std::string& organization, const std::vector<std::string>& logins) {
    std::lock_guard lock(mutex_);
    members_[organization] = logins;
}

void FakeGithubStats::install(const Route& on) {
    // Steering for the program form (tests/node): {"owner", "repo", "kind", "pending"}
    // seeds the reference example of that kind, answered 202 `pending` times first.
    on("POST", "/_fake/statistics", [this](const httplib::Request& req, httplib::Response& res) {
        const Json body = Json::parse(req.body, nullptr, false);
        const std::string kind = body.is_object() ? body.value("kind", "") : "";
        const Json example = kind == "contributors"      ? contributor_activity_example()
                             : kind == "commit_activity" ? commit_activity_example()
                             : kind == "participation"   ? participation_example()
                                                         : Json();
        if (example.is_null()) return stats_answer(res, 400, Json{{"message", "unknown statistics kind"}});
        set_statistics(body.value("owner", "") + "/" + body.value("repo", ""), kind, example, body.value("pending", 0));
        stats_answer(res, 200, Json{{"ok", true}});
    });
    on("GET", R"(/repos/([^/]+)/([^/]+)/stats/(contributors|commit_activity|participation))",
       [this](const httplib::Request& req, httplib::Response& res) {
           std::lock_guard lock(mutex_);
           const auto it = statistics_.find(req.matches[1].str() + "/" + req.matches[2].str() + " " + req.matches[3].str());
           if (it == statistics_.end()) return stats_not_found(res, "https://docs.github.com/rest/metrics/statistics");
           if (it->second.none) {
               res.status = 204;
               return;
           }
           if (it->second.pending > 0) {
               --it->second.pending;
               return stats_answer(res, 202, Json::object());
           }
           stats_answer(res, 200, it->second.body);
       });
    on("GET", R"(/repos/([^/]+)/([^/]+)/contributors)", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        const auto it = contributors_.find(req.matches[1].str() + "/" + req.matches[2].str());
        if (it == contributors_.end()) return stats_not_found(res, "https://docs.github.com/rest/repos/repos#list-repository-contributors");
        Json items = it->second.first;
        const std::string anon = req.get_param_value("anon");
        if (anon == "true" || anon == "1") {
            for (const auto& entry : it->second.second) items.push_back(entry);
        }
        stats_page(req, res, "https://api.github.com/repositories/1296269/contributors", items);
    });
    on("GET", R"(/repos/([^/]+)/([^/]+)/commits)", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        const std::string full_name = req.matches[1].str() + "/" + req.matches[2].str();
        if (empty_repositories_.count(full_name)) {
            return stats_answer(res, 409, Json{{"message", "Git Repository is empty."},
                                               {"documentation_url", "https://docs.github.com/rest/commits/commits#list-commits"}});
        }
        // Listings without an author are the commit listing's, seeded elsewhere.
        if (!req.has_param("author")) return;
        const auto it = commit_counts_.find(full_name + " " + req.get_param_value("author"));
        Json items = Json::array();
        for (int i = 0; it != commit_counts_.end() && i < it->second; ++i) {
            items.push_back(Json{{"sha", "6dcb09b5b57875f334f61aebed695e2e4193db5" + std::to_string(i % 10)},
                                 {"commit", Json{{"message", "Fix all the bugs"}}}});
        }
        stats_page(req, res, "https://api.github.com/repositories/1296269/commits", items);
    });
    on("GET", R"(/users/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        const auto it = profiles_.find(req.matches[1].str());
        if (it == profiles_.end()) return stats_not_found(res, "https://docs.github.com/rest/users/users#get-a-user");
        stats_answer(res, 200, Json{{"login", it->first}, {"id", 1}, {"type", "User"},
                                    {"name", it->second ? Json(*it->second) : Json()}});
    });
    on("GET", R"(/orgs/([^/]+)/members)", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        const auto it = members_.find(req.matches[1].str());
        if (it == members_.end()) return stats_not_found(res, "https://docs.github.com/rest/orgs/members#list-organization-members");
        Json items = Json::array();
        std::int64_t id = 1;
        for (const auto& login : it->second) items.push_back(Json{{"login", login}, {"id", id++}, {"type", "User"}});
        stats_page(req, res, "https://api.github.com/organizations/1/members", items);
    });
}

}  // namespace vesk_test
