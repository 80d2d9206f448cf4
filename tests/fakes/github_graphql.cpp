#include "fakes/github_graphql.hpp"

#include <algorithm>
#include <cctype>

namespace vesk_test {

using vesk_core::Json;

namespace github_graphql_fake {

// GitHub's cursors are opaque base64 texts; ours stand for a position.
std::string cursor_at(std::size_t index) { return "Y3Vyc29yOnYyOpHO" + std::to_string(index); }

std::optional<std::size_t> position_of(const Json& cursor) {
    if (!cursor.is_string()) return std::nullopt;
    const auto& text = cursor.get_ref<const std::string&>();
    static const std::string prefix = "Y3Vyc29yOnYyOpHO";
    if (text.rfind(prefix, 0) != 0) return std::nullopt;
    try {
        return static_cast<std::size_t>(std::stoul(text.substr(prefix.size())));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

struct PageRequest {
    std::optional<std::int64_t> first, last;
    Json after = nullptr, before = nullptr;
};

// A connection's page of `all` the way GitHub cuts one: after/before narrow the range,
// then first takes from its start and last from its end.
Json page_of(const std::vector<Json>& all, const PageRequest& request, bool with_total = true) {
    std::size_t start = 0, end = all.size();
    if (const auto at = position_of(request.after)) start = std::min(*at + 1, all.size());
    if (const auto at = position_of(request.before)) end = std::max(start, std::min(*at, all.size()));
    if (request.first && static_cast<std::size_t>(*request.first) < end - start) end = start + *request.first;
    if (request.last && static_cast<std::size_t>(*request.last) < end - start) start = end - *request.last;
    Json nodes = Json::array();
    for (std::size_t i = start; i < end; ++i) nodes.push_back(all[i]);
    const bool empty = start == end;
    Json out{{"nodes", std::move(nodes)},
             {"pageInfo", Json{{"hasNextPage", end < all.size()},
                               {"hasPreviousPage", start > 0},
                               {"startCursor", empty ? Json(nullptr) : Json(cursor_at(start))},
                               {"endCursor", empty ? Json(nullptr) : Json(cursor_at(end - 1))}}}};
    if (with_total) out["totalCount"] = all.size();
    return out;
}

PageRequest page_variables(const Json& variables) {
    PageRequest out;
    if (variables.contains("first") && variables["first"].is_number_integer()) out.first = variables["first"];
    if (variables.contains("last") && variables["last"].is_number_integer()) out.last = variables["last"];
    out.after = variables.value("after", Json(nullptr));
    out.before = variables.value("before", Json(nullptr));
    return out;
}

Json not_found(const std::string& path, const std::string& message, Json data) {
    return Json{{"data", std::move(data)},
                {"errors", Json::array({Json{{"type", "NOT_FOUND"},
                                             {"path", Json::array({path})},
                                             {"locations", Json::array({Json{{"line", 1}, {"column", 1}}})},
                                             {"message", message}}})}};
}

bool has_label(const Json& node, const std::string& name) {
    const Json labels = node.value("labels", Json::object()).value("nodes", Json::array());
    for (const auto& label : labels) {
        if (label.value("name", "") == name) return true;
    }
    return false;
}

// The seeded nodes a list answers: filtered by states and labels, ordered by orderBy.
std::vector<Json> listed(std::vector<Json> nodes, const Json& states, const Json& labels, const Json& order) {
    std::erase_if(nodes, [&](const Json& node) {
        if (states.is_array() && !states.empty() &&
            std::find(states.begin(), states.end(), node.value("state", Json(nullptr))) == states.end()) {
            return true;
        }
        if (labels.is_array()) {
            for (const auto& label : labels) {
                if (label.is_string() && !has_label(node, label.get<std::string>())) return true;
            }
        }
        return false;
    });
    const std::string field = order.is_object() ? order.value("field", "UPDATED_AT") : "UPDATED_AT";
    const bool descending = !order.is_object() || order.value("direction", "DESC") != "ASC";
    const auto key = [&](const Json& node) -> Json {
        if (field == "CREATED_AT") return node.value("createdAt", Json(nullptr));
        if (field == "COMMENTS") return node.value("comments", Json::object()).value("totalCount", Json(0));
        return node.value("updatedAt", Json(nullptr));
    };
    std::stable_sort(nodes.begin(), nodes.end(),
                     [&](const Json& a, const Json& b) { return descending ? key(b) < key(a) : key(a) < key(b); });
    return nodes;
}

Json project_details_of(const Json& node) {
    return Json{{"number", node.value("number", Json(nullptr))},
                {"projectItems", node.value("projectItems", Json(nullptr))},
                {"projectsV2", node.value("projectsV2", Json(nullptr))}};
}

Json empty_connection() { return Json{{"nodes", Json::array()}}; }

std::string two_digits(int n) {
    std::string text = std::to_string(n);
    if (n >= 0 && n < 10) text.insert(text.begin(), '0');
    return text;
}

// Distinct, ordered times: day and minute from the number.
std::string time_of(int number, int hour) {
    return "2024-" + two_digits(1 + (number / 28) % 12) + "-" + two_digits(1 + number % 28) + "T" + two_digits(hour) +
           ":" + two_digits(number % 60) + ":00Z";
}

struct KindField {
    const char* kind;
    const char* connection;
};
constexpr KindField kKinds[] = {{"commit", "commitContributionsByRepository"},
                                {"issue", "issueContributionsByRepository"},
                                {"pull_request", "pullRequestContributionsByRepository"},
                                {"pull_request_review", "pullRequestReviewContributionsByRepository"}};

// A GraphQL string literal starting at text[at] (the opening quote), unescaped; `at`
// ends past the closing quote.
std::string read_string_literal(const std::string& text, std::size_t& at) {
    std::string out;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) ++at;
        out.push_back(text[at]);
    }
    ++at;
    return out;
}

// The page arguments written inline in a connection's argument list ("name: value"
// pairs; strings are skipped whole, so a cursor holding "first: 5" stays a cursor).
PageRequest inline_page_arguments(const std::string& arguments) {
    PageRequest out;
    std::size_t at = 0;
    std::string name;
    while (at < arguments.size()) {
        const char ch = arguments[at];
        if (ch == '"') {
            read_string_literal(arguments, at);
        } else if (std::isalpha(static_cast<unsigned char>(ch))) {
            name.clear();
            while (at < arguments.size() && std::isalnum(static_cast<unsigned char>(arguments[at]))) name += arguments[at++];
            while (at < arguments.size() && arguments[at] == ' ') ++at;
            if (at >= arguments.size() || arguments[at] != ':') continue;
            ++at;
            while (at < arguments.size() && arguments[at] == ' ') ++at;
            if (at < arguments.size() && arguments[at] == '"') {
                const std::string value = read_string_literal(arguments, at);
                if (name == "after") out.after = value;
                if (name == "before") out.before = value;
            } else {
                std::string digits;
                while (at < arguments.size() && std::isdigit(static_cast<unsigned char>(arguments[at]))) digits += arguments[at++];
                if (!digits.empty() && name == "first") out.first = std::stoll(digits);
                if (!digits.empty() && name == "last") out.last = std::stoll(digits);
            }
        } else {
            ++at;
        }
    }
    return out;
}

}  // namespace github_graphql_fake

namespace gf = github_graphql_fake;

Json FakeGithubGraphql::issue_node(const std::string& owner, const std::string& repo, int number) {
    const bool closed = number % 3 == 0;
    const std::string url = "https://github.com/" + owner + "/" + repo + "/issues/" + std::to_string(number);
    Json items = Json::array();
    Json projects = Json::array();
    if (number % 5 == 0) {
        items.push_back(project_item_node(1, "In progress"));
        projects.push_back(Json{{"id", "PVT_kwDOproject1"}, {"number", 1}, {"title", "Roadmap"},
                                {"url", "https://github.com/orgs/" + owner + "/projects/1"}});
    }
    return Json{{"id", "I_kwDOissue" + std::to_string(number)},
                {"number", number},
                {"url", url},
                {"assignees", Json{{"nodes", Json::array({Json{{"login", "octocat"}}})}}},
                {"body", "Issue body " + std::to_string(number)},
                {"state", closed ? "CLOSED" : "OPEN"},
                {"closedAt", closed ? Json(gf::time_of(number, 12)) : Json(nullptr)},
                {"parent", nullptr},
                {"author", Json{{"login", "hubot"}}},
                {"createdAt", gf::time_of(number, 9)},
                {"updatedAt", gf::time_of(number, 10)},
                {"title", "Issue " + std::to_string(number)},
                {"comments", Json{{"totalCount", number % 4}}},
                {"labels", Json{{"nodes", number % 2 == 0 ? Json::array({Json{{"id", "LA_bug"},
                                                                             {"name", "bug"},
                                                                             {"color", "d73a4a"},
                                                                             {"description", "Something isn't working"},
                                                                             {"isDefault", true}}})
                                                          : Json::array()}}},
                {"closedByPullRequestsReferences", gf::empty_connection()},
                {"milestone", nullptr},
                {"projectItems", Json{{"nodes", std::move(items)}}},
                {"projectsV2", Json{{"nodes", std::move(projects)}}},
                {"repository", Json{{"name", repo}, {"owner", Json{{"login", owner}}}}}};
}

Json FakeGithubGraphql::pull_request_node(const std::string& owner, const std::string& repo, int number) {
    const bool merged = number % 2 == 0;
    return Json{{"assignees", gf::empty_connection()},
                {"author", Json{{"login", "octocat"}}},
                {"body", "Pull body"},
                {"bodyHTML", "<p>Pull body</p>"},
                {"bodyText", "Pull body"},
                {"closed", merged},
                {"isDraft", false},
                {"closedAt", merged ? Json(gf::time_of(number, 12)) : Json(nullptr)},
                {"createdAt", gf::time_of(number, 9)},
                {"updatedAt", gf::time_of(number, 10)},
                {"mergedAt", merged ? Json(gf::time_of(number, 12)) : Json(nullptr)},
                {"number", number},
                {"title", "Pull " + std::to_string(number)},
                {"url", "https://github.com/" + owner + "/" + repo + "/pull/" + std::to_string(number)},
                {"state", merged ? "MERGED" : "OPEN"},
                {"labels", gf::empty_connection()},
                {"closingIssuesReferences", gf::empty_connection()},
                {"projectItems", gf::empty_connection()},
                {"projectsV2", gf::empty_connection()},
                {"repository", Json{{"name", repo}, {"owner", Json{{"login", owner}}}}},
                {"comments", Json{{"totalCount", 1}}}};
}

Json FakeGithubGraphql::project_item_node(int project, const std::string& status) {
    return Json{{"id", "PVTI_lADOitem" + std::to_string(project)},
                {"type", "ISSUE"},
                {"createdAt", "2024-02-01T09:00:00Z"},
                {"updatedAt", "2024-02-02T09:00:00Z"},
                {"fieldValues",
                 Json{{"nodes", Json::array({Json{{"name", status},
                                                  {"optionId", "47fc9ee4"},
                                                  {"field", Json{{"name", "Status"}}}},
                                             Json{{"date", "2024-03-15"}, {"field", Json{{"name", "Due"}}}},
                                             Json::object()})}}}};
}

Json FakeGithubGraphql::project_node(const std::string& org, int number) {
    return Json{{"number", number},
                {"title", "Project " + std::to_string(number)},
                {"shortDescription", number % 2 == 0 ? Json(nullptr) : Json("Board " + std::to_string(number))},
                {"resourcePath", "/orgs/" + org + "/projects/" + std::to_string(number)},
                {"closed", false},
                {"owner", Json{{"login", org}}},
                {"creator", Json{{"login", "octocat"}}},
                {"public", number % 2 == 1}};
}

void FakeGithubGraphql::add_issue(const std::string& owner, const std::string& repo, Json node) {
    std::lock_guard lock(mutex_);
    issues_[owner + "/" + repo].push_back(std::move(node));
}

void FakeGithubGraphql::add_issues(const std::string& owner, const std::string& repo, int count) {
    for (int number = 1; number <= count; ++number) add_issue(owner, repo, issue_node(owner, repo, number));
}

void FakeGithubGraphql::add_pull_request(const std::string& owner, const std::string& repo, Json node) {
    std::lock_guard lock(mutex_);
    pull_requests_[owner + "/" + repo].push_back(std::move(node));
}

void FakeGithubGraphql::add_pull_requests(const std::string& owner, const std::string& repo, int count) {
    for (int number = 1; number <= count; ++number) {
        add_pull_request(owner, repo, pull_request_node(owner, repo, number));
    }
}

void FakeGithubGraphql::add_project(const std::string& org, Json node) {
    std::lock_guard lock(mutex_);
    projects_[org].push_back(std::move(node));
}

void FakeGithubGraphql::add_contribution(const std::string& login, const std::string& kind,
                                         const std::string& repository, Json node) {
    std::lock_guard lock(mutex_);
    contributions_[login][kind][repository].push_back(std::move(node));
}

void FakeGithubGraphql::add_issue_contributions(const std::string& login, const std::string& repository, int count) {
    for (int number = 1; number <= count; ++number) {
        add_contribution(login, "issue", repository,
                         Json{{"issue", Json{{"number", number},
                                             {"state", number % 2 ? "OPEN" : "CLOSED"},
                                             {"stateReason", number % 2 ? Json(nullptr) : Json("COMPLETED")},
                                             {"title", "Issue " + std::to_string(number)},
                                             {"createdAt", gf::time_of(number, 9)}}}});
    }
}

std::optional<Json> FakeGithubGraphql::answer(const std::string& operation, const std::string& document,
                                              const Json& variables) const {
    std::lock_guard lock(mutex_);
    static const std::vector<std::string> repository_operations = {
        "Issue", "Issues", "IssueProjectDetails", "PullRequest", "PullRequests", "PullRequestProjectDetails"};
    if (std::find(repository_operations.begin(), repository_operations.end(), operation) !=
        repository_operations.end()) {
        return repository_answer(operation, variables);
    }
    if (operation == "GetProjectList") return project_list_answer(document, variables);
    if (operation == "userContributions") return contributions_answer(document, variables, false);
    if (operation == "userContributionsPagination") return contributions_answer(document, variables, true);
    return std::nullopt;
}

Json FakeGithubGraphql::repository_answer(const std::string& operation, const Json& variables) const {
    const std::string owner = variables.value("owner", "");
    const std::string repo = variables.value("repo", "");
    const std::string full_name = owner + "/" + repo;
    const bool pulls = operation.rfind("PullRequest", 0) == 0;
    const auto& store = pulls ? pull_requests_ : issues_;
    const auto found = store.find(full_name);
    if (found == store.end() && issues_.count(full_name) == 0 && pull_requests_.count(full_name) == 0) {
        return gf::not_found("repository", "Could not resolve to a Repository with the name '" + full_name + "'.",
                             Json{{"repository", nullptr}});
    }
    const std::vector<Json> none;
    const std::vector<Json>& nodes = found == store.end() ? none : found->second;

    if (operation == "Issue" || operation == "PullRequest") {
        const char* field = pulls ? "pullRequest" : "issue";
        const Json number = variables.value(pulls ? "pullRequestId" : "issueId", Json(nullptr));
        for (const auto& node : nodes) {
            if (node.value("number", Json(nullptr)) == number) return Json{{"data", Json{{"repository", Json{{field, node}}}}}};
        }
        return gf::not_found(std::string("repository.") + field,
                             std::string("Could not resolve to ") + (pulls ? "a PullRequest" : "an Issue") +
                                 " with the number of " + number.dump() + ".",
                             Json{{"repository", Json{{field, nullptr}}}});
    }
    const char* connection = pulls ? "pullRequests" : "issues";
    if (operation == "IssueProjectDetails" || operation == "PullRequestProjectDetails") {
        std::vector<Json> details;
        for (const auto& node : nodes) details.push_back(gf::project_details_of(node));
        Json page = gf::page_of(details, gf::page_variables(variables), false);
        return Json{{"data", Json{{"repository", Json{{connection, std::move(page)}}}}}};
    }
    const Json filter = variables.value("filterBy", Json(nullptr));
    const auto filtered = [&](const char* key) {
        if (pulls) return variables.value(key, Json(nullptr));
        return filter.is_object() ? filter.value(key, Json(nullptr)) : Json(nullptr);
    };
    const Json states = filtered("states");
    const Json labels = filtered("labels");
    const auto listed = gf::listed(nodes, states, labels, variables.value("orderBy", Json(nullptr)));
    return Json{{"data", Json{{"repository", Json{{connection, gf::page_of(listed, gf::page_variables(variables))}}}}}};
}

Json FakeGithubGraphql::project_list_answer(const std::string& document, const Json& variables) const {
    const std::string org = variables.value("org", "");
    const auto found = projects_.find(org);
    if (found == projects_.end()) {
        return gf::not_found("organization", "Could not resolve to an Organization with the login of '" + org + "'.",
                             Json{{"organization", nullptr}});
    }
    // The argument list up to its closing parenthesis, strings skipped whole.
    const std::size_t open = document.find("projectsV2(");
    std::size_t close = open == std::string::npos ? document.size() : open;
    while (close < document.size() && document[close] != ')') {
        if (document[close] == '"') {
            gf::read_string_literal(document, close);
        } else {
            ++close;
        }
    }
    const auto request = gf::inline_page_arguments(open == std::string::npos ? "" : document.substr(open, close - open));
    std::vector<Json> nodes;
    const Json query = variables.value("query", Json(nullptr));
    for (const auto& node : found->second) {
        if (query.is_string() && node.value("title", "").find(query.get<std::string>()) == std::string::npos) {
            continue;
        }
        nodes.push_back(node);
    }
    return Json{{"data", Json{{"organization", Json{{"projectsV2", gf::page_of(nodes, request)}}}}}};
}

Json FakeGithubGraphql::contributions_answer(const std::string& document, const Json& variables,
                                             bool later_page) const {
    const std::string login = variables.value("login", "");
    const auto user = contributions_.find(login);
    if (user == contributions_.end()) {
        return gf::not_found("user", "Could not resolve to a User with the login of '" + login + "'.",
                             Json{{"user", nullptr}});
    }
    gf::PageRequest request;
    if (variables.contains("first") && variables["first"].is_number_integer()) request.first = variables["first"];
    if (later_page) request.after = variables.value("fragmentCursor", Json(nullptr));
    Json collection = Json::object();
    for (const auto& kind : gf::kKinds) {
        if (document.find(kind.connection) == std::string::npos) continue;
        Json elements = Json::array();
        if (const auto found = user->second.find(kind.kind); found != user->second.end()) {
            for (const auto& [repository, nodes] : found->second) {
                const auto slash = repository.find('/');
                Json page = gf::page_of(nodes, request, !later_page);
                page["pageInfo"].erase("hasPreviousPage");
                page["pageInfo"].erase("startCursor");
                elements.push_back(Json{{"repository", Json{{"owner", Json{{"login", repository.substr(0, slash)}}},
                                                            {"name", repository.substr(slash + 1)}}},
                                        {"contributions", std::move(page)}});
            }
        }
        collection[kind.connection] = std::move(elements);
    }
    return Json{{"data", Json{{"user", Json{{"contributionsCollection", std::move(collection)}}}}}};
}

}  // namespace vesk_test
