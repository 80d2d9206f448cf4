/*
 * Holds scripted pull requests with their commits, and project boards, and answers GitHub-shaped
 * searches, lookups, commit lists and GraphQL board pages from them. Tests fill the store through
 * the add_ and fail_ methods; the query methods read it under the same mutex and return a status
 * with a JSON body. An empty optional from a query means the store knows nothing of the
 * repository, board operation or search asked for, which leaves the answer to the caller. The
 * routes at the end check the bearer token, parse the path and paging parameters and turn such an
 * empty optional into a 404.
 */
#include "fakes/github_fake_commits.hpp"

#include <httplib.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "fakes/github_server.hpp"

namespace vesk_test {

using vesk_core::Json;

namespace github_fake_commits {

// Stands before the item offset in each endCursor; graphql() strips it to get the offset back.
constexpr const char* kBoardCursorPrefix = "Y3Vyc29yOnYyOpLI";

// Splits on any run of whitespace, so an empty or blank text gives no words and a quoted value
// with a blank in it falls apart.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// The shape of a search hit: `url` points at the issue and the nested "pull_request" at the pull
// request itself. `created` is a bare day such as "2024-03-05", to which a fixed time is added.
// The id, 1000 + number, is distinct only within one repository.
Json pull_json(const std::string& full_name, int number, const std::string& state, const std::string& author,
               const std::string& created) {
    const std::string html = "https://github.com/" + full_name + "/pull/" + std::to_string(number);
    return Json{{"url", "https://api.github.com/repos/" + full_name + "/issues/" + std::to_string(number)},
                {"repository_url", "https://api.github.com/repos/" + full_name},
                {"html_url", html},
                {"id", 1000 + number},
                {"number", number},
                {"title", "Pull request " + std::to_string(number)},
                {"user", Json{{"login", author}, {"id", 1}, {"type", "User"}}},
                {"state", state},
                {"created_at", created + "T09:00:00Z"},
                {"pull_request", Json{{"url", "https://api.github.com/repos/" + full_name + "/pulls/" + std::to_string(number)},
                                      {"html_url", html}}}};
}

// Pages count from 1: with 45 entries, page 2 of 30 holds indexes 30 to 44 and page 3 is an empty
// array.
Json page_of(const std::vector<Json>& all, int page, int per_page) {
    Json out = Json::array();
    // Must precede the casts below, which would turn a negative number into a huge unsigned one.
    if (page < 1 || per_page < 1) return out;
    const std::size_t start = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(per_page);
    for (std::size_t i = start; i < all.size() && i < start + static_cast<std::size_t>(per_page); ++i) out.push_back(all[i]);
    return out;
}

}  // namespace github_fake_commits

namespace gfc = github_fake_commits;

// Without a login the outer "author" and "committer" are null while the inner "commit" still
// carries the name and e-mail, as GitHub answers for a commit it can link to no account. The URLs
// name one fixed repository, whichever one the commit is later added to.
Json FakeGithubPullCommits::commit_item(const std::string& sha, const std::optional<std::string>& login,
                                        const std::string& name, const std::string& date, const std::string& message) {
    const Json account = login ? Json{{"login", *login}, {"id", 7}, {"type", "User"}} : Json(nullptr);
    return Json{{"url", "https://api.github.com/repos/octocat/Hello-World/commits/" + sha},
                {"sha", sha},
                {"node_id", "MDY6Q29tbWl0" + sha},
                {"html_url", "https://github.com/octocat/Hello-World/commit/" + sha},
                {"comments_url", "https://api.github.com/repos/octocat/Hello-World/commits/" + sha + "/comments"},
                {"commit", Json{{"url", "https://api.github.com/repos/octocat/Hello-World/git/commits/" + sha},
                                {"author", Json{{"name", name}, {"email", name + "@example.com"}, {"date", date}}},
                                {"committer", Json{{"name", name}, {"email", name + "@example.com"}, {"date", date}}},
                                {"message", message},
                                {"tree", Json{{"url", "https://api.github.com/repos/octocat/Hello-World/tree/" + sha},
                                              {"sha", sha}}},
                                {"comment_count", 0},
                                {"verification", Json{{"verified", false}, {"reason", "unsigned"},
                                                      {"signature", nullptr}, {"payload", nullptr}}}}},
                {"author", account},
                {"committer", account},
                {"parents", Json::array()}};
}

// The field values come in a fixed order: the title, the status if there is one, then `fields` as
// given. Title and body derive from the id, so an item "A" reads "Item A" and "Body of A".
Json FakeGithubPullCommits::board_item(const std::string& id, const std::string& status, std::vector<Json> fields,
                                       const std::string& created_at) {
    Json values = Json::array({text_field("Title", "Item " + id)});
    // An empty status leaves the field out altogether, as for an item on which none was chosen,
    // rather than sending an empty option.
    if (!status.empty()) values.push_back(select_field("Status", status));
    for (auto& field : fields) values.push_back(std::move(field));
    return Json{{"id", id},
                {"type", "ISSUE"},
                {"createdAt", created_at},
                {"updatedAt", created_at},
                {"fieldValues", Json{{"nodes", std::move(values)}}},
                {"content", Json{{"title", "Item " + id},
                                 {"body", "Body of " + id},
                                 {"number", 1},
                                 {"issueState", "OPEN"},
                                 {"url", "https://github.com/acme/app/issues/1"},
                                 {"labels", Json{{"nodes", Json::array()}}},
                                 {"assignees", Json{{"nodes", Json::array()}}},
                                 {"milestone", nullptr},
                                 {"repository", Json{{"name", "app"}}}}}};
}

// A reader tells the kind of a value by its member: "text" here, "number" or "date" in the next
// two, "name" with "optionId" for a select.
Json FakeGithubPullCommits::text_field(const std::string& name, const std::string& text) {
    return Json{{"text", text}, {"field", Json{{"name", name}}}};
}
Json FakeGithubPullCommits::number_field(const std::string& name, double number) {
    return Json{{"number", number}, {"field", Json{{"name", name}}}};
}
Json FakeGithubPullCommits::date_field(const std::string& name, const std::string& date) {
    return Json{{"date", date}, {"field", Json{{"name", name}}}};
}
// Two names at different depths: the outer one is the chosen option, the one inside "field" is the
// field's. Option "Done" gets the id "opt-Done".
Json FakeGithubPullCommits::select_field(const std::string& name, const std::string& option) {
    return Json{{"name", option}, {"optionId", "opt-" + option}, {"field", Json{{"name", name}}}};
}

// Add pull requests oldest first: search() lists them in reverse order of adding and does not sort
// by `created`. If a number is added twice, lookups find the first entry, while a search lists
// both.
void FakeGithubPullCommits::add_pull_request(const std::string& full_name, int number, const std::string& state,
                                             const std::string& author, const std::string& created,
                                             std::vector<Json> commits) {
    std::lock_guard lock(mutex_);
    // The closing 200 marks a pull request that answers normally, until fail_pull_request()
    // changes it.
    pulls_[full_name].push_back(Pull{number, state, author, created, std::move(commits), 200});
}

// Only pull_request() looks at this status, so a failing pull request still shows up in searches
// and still lists its commits. The failure lasts until another status is set; 200 ends it. A
// number that was not added before this call changes nothing.
void FakeGithubPullCommits::fail_pull_request(const std::string& full_name, int number, int status) {
    std::lock_guard lock(mutex_);
    for (auto& pull : pulls_[full_name]) {
        if (pull.number == number) pull.status = status;
    }
}

void FakeGithubPullCommits::add_board(const std::string& org, int number, std::vector<Json> items) {
    std::lock_guard lock(mutex_);
    // Boards are keyed "org#number", such as "acme#3". Adding one again replaces its items but
    // keeps the failures set for its pages.
    boards_[org + "#" + std::to_string(number)].items = std::move(items);
}

// `page_index` counts from 0 in pages of 100 items, so 1 fails the request that starts at item
// 100. The failure stays in place for repeated requests.
void FakeGithubPullCommits::fail_board_page(const std::string& org, int number, int page_index, int status) {
    std::lock_guard lock(mutex_);
    boards_[org + "#" + std::to_string(number)].failing_pages[page_index] = status;
}


// Understands the qualifiers repo: (repeatable), author: and created:, and ignores every other
// word. For author: and for each date bound the last one given wins.
std::optional<FakeGithubPullCommits::Answer> FakeGithubPullCommits::search(const std::string& q, int page,
                                                                          int per_page) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> repositories;
    std::optional<std::string> author, from, to;
    for (const auto& word : gfc::words(q)) {
        if (word.rfind("repo:", 0) == 0) repositories.push_back(word.substr(5));
        if (word.rfind("author:", 0) == 0) author = word.substr(7);
        // The two comparison forms are tested before the plain "created:", which is a prefix of
        // both and would otherwise swallow them.
        if (word.rfind("created:>=", 0) == 0) {
            from = word.substr(10);
        } else if (word.rfind("created:<=", 0) == 0) {
            to = word.substr(10);
        } else if (word.rfind("created:", 0) == 0) {
            const std::string range = word.substr(8);
            // "2024-01-01..2024-01-31" splits into its two days, the 2 skipping the dots.
            const auto dots = range.find("..");
            from = range.substr(0, dots);
            if (dots != std::string::npos) to = range.substr(dots + 2);
        }
    }
    // One known repository is enough for an answer, even one without hits; the unknown ones are
    // then skipped below.
    if (repositories.empty() || std::none_of(repositories.begin(), repositories.end(),
                                             [&](const std::string& name) { return pulls_.count(name) > 0; })) {
        return std::nullopt;
    }
    std::vector<Json> hits;
    for (const auto& name : repositories) {
        const auto found = pulls_.find(name);
        if (found == pulls_.end()) continue;
        // Newest first, as GitHub's default best-match order lists fresh pull requests.
        for (auto pull = found->second.rbegin(); pull != found->second.rend(); ++pull) {
            if (author && pull->author != *author) continue;
            // Dates compare as text, which follows the calendar only while the bounds and the
            // stored days share the form YYYY-MM-DD. Both bounds are inclusive.
            if (from && pull->created < *from) continue;
            if (to && pull->created > *to) continue;
            hits.push_back(gfc::pull_json(name, pull->number, pull->state, pull->author, pull->created));
        }
    }
    // The total counts all hits, not those on this page. The page size is capped before the start
    // is worked out, so a request for 250 per page gets 100, and its page 2 begins at hit 100.
    return Answer{200, Json{{"total_count", hits.size()},
                            {"incomplete_results", false},
                            {"items", gfc::page_of(hits, page, std::min(per_page, 100))}}};
}

// An unknown repository gives an empty optional, an unknown number in a known repository a 404 of
// its own.
std::optional<FakeGithubPullCommits::Answer> FakeGithubPullCommits::pull_request(const std::string& full_name,
                                                                                int number) const {
    std::lock_guard lock(mutex_);
    const auto found = pulls_.find(full_name);
    if (found == pulls_.end()) return std::nullopt;
    for (const auto& pull : found->second) {
        if (pull.number != number) continue;
        if (pull.status != 200) {
            return Answer{pull.status, Json{{"message", "Server Error"}, {"documentation_url", "https://docs.github.com/rest"}}};
        }
        Json body = gfc::pull_json(full_name, number, pull.state, pull.author, pull.created);
        // Replaces the issue URL that pull_json() wrote, since a single pull request names its own
        // address. "commits" is their number here; the list comes from commits().
        body["url"] = "https://api.github.com/repos/" + full_name + "/pulls/" + std::to_string(number);
        body["commits"] = pull.commits.size();
        return Answer{200, std::move(body)};
    }
    return Answer{404, Json{{"message", "Not Found"}, {"documentation_url", "https://docs.github.com/rest/pulls/pulls#get-a-pull-request"}}};
}

// Commits keep the order in which they were added. A page past the last one is still a 200 with an
// empty array, which is how a paging client notices the end.
std::optional<FakeGithubPullCommits::Answer> FakeGithubPullCommits::commits(const std::string& full_name, int number,
                                                                           int page, int per_page) const {
    std::lock_guard lock(mutex_);
    const auto found = pulls_.find(full_name);
    if (found == pulls_.end()) return std::nullopt;
    for (const auto& pull : found->second) {
        if (pull.number == number) return Answer{200, gfc::page_of(pull.commits, page, std::min(per_page, 100))};
    }
    return Answer{404, Json{{"message", "Not Found"}, {"documentation_url", "https://docs.github.com/rest"}}};
}

std::optional<FakeGithubPullCommits::Answer> FakeGithubPullCommits::graphql(const std::string& operation,
                                                                           const Json& variables) const {
    // Other operations are left to the caller, before the lock is taken.
    if (operation != "GetProjectItems") return std::nullopt;
    std::lock_guard lock(mutex_);
    const std::string org = variables.value("org", std::string());
    // A missing or non-integer number becomes -1, so the lookup fails like one for an unknown
    // board instead of throwing.
    const auto number = variables.contains("number") && variables["number"].is_number_integer()
                            ? variables["number"].get<std::int64_t>()
                            : -1;
    const auto board = boards_.find(org + "#" + std::to_string(number));
    if (board == boards_.end()) {
        // GraphQL reports the failure inside a 200 answer, so a client has to look at "errors" and
        // not at the status.
        return Answer{200, Json{{"data", Json{{"organization", nullptr}}},
                                {"errors", Json::array({Json{{"type", "NOT_FOUND"},
                                                             {"path", Json::array({"organization"})},
                                                             {"message", "Could not resolve to an Organization with the login of '" + org + "'."}}})}}};
    }
    // A missing or null cursor, or one without the prefix, starts at the first item; the prefix
    // followed by 100 starts at item 100.
    std::size_t start = 0;
    if (const auto cursor = variables.find("cursor"); cursor != variables.end() && cursor->is_string()) {
        const std::string text = cursor->get<std::string>();
        if (text.rfind(gfc::kBoardCursorPrefix, 0) == 0) start = std::stoul(text.substr(std::string(gfc::kBoardCursorPrefix).size()));
    }
    // Whole division maps an offset to its page: 0 gives page 0, 100 gives page 1. The failure is
    // checked before any item is read, so it also works for a page the board does not fill.
    const int page_index = static_cast<int>(start / 100);
    if (const auto failing = board->second.failing_pages.find(page_index); failing != board->second.failing_pages.end()) {
        return Answer{failing->second, Json{{"message", "Server Error"}}};
    }
    const auto& items = board->second.items;
    // With a start beyond the last item, `end` falls below `start`: the loop adds nothing and the
    // cursor is null.
    const std::size_t end = std::min(items.size(), start + 100);
    Json nodes = Json::array();
    for (std::size_t i = start; i < end; ++i) nodes.push_back(items[i]);
    // The cursor holds the offset of the next item. For 150 items the first answer ends in 100
    // with hasNextPage true, the second in 150 with hasNextPage false.
    const Json cursor = end > start ? Json(gfc::kBoardCursorPrefix + std::to_string(end)) : Json(nullptr);
    return Answer{200, Json{{"data", Json{{"organization", Json{{"projectV2", Json{{"items", Json{
                                              {"pageInfo", Json{{"hasNextPage", end < items.size()}, {"endCursor", cursor}}},
                                              {"nodes", std::move(nodes)}}}}}}}}}}};
}

// The helper lambdas are captured by value in the handlers, which run long after this function has
// returned.
void FakeGithubServer::install_pull_commit_routes() {
    const auto authorized = [this](const httplib::Request& req) {
        // Guards the server's own state while bearer_login() reads it, and is released before the
        // commit store is asked, which locks a mutex of its own.
        std::lock_guard lock(mutex_);
        return bearer_login(req).has_value();
    };
    const auto reply = [](httplib::Response& res, const FakeGithubPullCommits::Answer& answer) {
        res.status = answer.status;
        res.set_content(answer.body.dump(), "application/json; charset=utf-8");
    };
    // The pattern lets only digits through to std::stoi as the number.
    on("GET", R"(/repos/([^/]+)/([^/]+)/pulls/(\d+))", [this, reply, authorized](const httplib::Request& req, httplib::Response& res) {
        // The token is checked before the lookup, so a request without a valid one gets 401
        // whether or not the pull request exists.
        if (!authorized(req)) return reply(res, {401, Json{{"message", "Bad credentials"}}});
        const auto answer = pull_commits_.pull_request(req.matches[1].str() + "/" + req.matches[2].str(),
                                                       std::stoi(req.matches[3].str()));
        reply(res, answer.value_or(FakeGithubPullCommits::Answer{404, Json{{"message", "Not Found"}}}));
    });
    on("GET", R"(/repos/([^/]+)/([^/]+)/pulls/(\d+)/commits)", [this, reply, authorized](const httplib::Request& req,
                                                                           httplib::Response& res) {
        if (!authorized(req)) return reply(res, {401, Json{{"message", "Bad credentials"}}});
        // Without parameters the client gets page 1 of 30 entries, GitHub's own defaults.
        const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
        const int per_page = req.has_param("per_page") ? std::stoi(req.get_param_value("per_page")) : 30;
        const auto answer = pull_commits_.commits(req.matches[1].str() + "/" + req.matches[2].str(),
                                                  std::stoi(req.matches[3].str()), page, per_page);
        reply(res, answer.value_or(FakeGithubPullCommits::Answer{404, Json{{"message", "Not Found"}}}));
    });
}

// Shares those paging defaults. A request without "q" searches for an empty text, which names no
// repository and so gives an empty optional.
std::optional<FakeGithubPullCommits::Answer> FakeGithubServer::pull_commit_search(const httplib::Request& req) const {
    const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
    const int per_page = req.has_param("per_page") ? std::stoi(req.get_param_value("per_page")) : 30;
    return pull_commits_.search(req.get_param_value("q"), page, per_page);
}

}  // namespace vesk_test
