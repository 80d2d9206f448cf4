#include "fakes/github_fake_hostile.hpp"

#include <httplib.h>

namespace vesk_test {

using vesk_core::Json;

void FakeGithubHostile::page_rest_forever(const std::string& path, Json items) {
    std::lock_guard lock(mutex_);
    rest_[path] = RestMode{std::move(items), false};
}

void FakeGithubHostile::repeat_rest_next(const std::string& path, Json items) {
    std::lock_guard lock(mutex_);
    rest_[path] = RestMode{std::move(items), true};
}

void FakeGithubHostile::page_graphql_forever(const std::string& operation, Json answer, const std::string& page_info) {
    std::lock_guard lock(mutex_);
    graphql_[operation] = GraphqlMode{std::move(answer), page_info, 0, 0};
}

void FakeGithubHostile::cycle_graphql_cursors(const std::string& operation, Json answer, const std::string& page_info,
                                              int cycle) {
    std::lock_guard lock(mutex_);
    graphql_[operation] = GraphqlMode{std::move(answer), page_info, cycle, 0};
}

void FakeGithubHostile::clear() {
    std::lock_guard lock(mutex_);
    rest_.clear();
    graphql_.clear();
}

std::string FakeGithubHostile::huge_message_body(std::size_t bytes) {
    return Json{{"message", std::string(bytes, 'm')}, {"documentation_url", "https://docs.github.com/rest"}}.dump();
}

std::string FakeGithubHostile::absurd_last_link(const std::string& base, const std::string& last_page) {
    return "<" + base + "?per_page=30&page=2>; rel=\"next\", <" + base + "?per_page=30&page=" + last_page +
           ">; rel=\"last\"";
}

bool FakeGithubHostile::answer_rest(const httplib::Request& req, httplib::Response& res) {
    Json items;
    bool repeat = false;
    {
        std::lock_guard lock(mutex_);
        const auto mode = rest_.find(req.path);
        if (req.method != "GET" || mode == rest_.end()) return false;
        items = mode->second.items;
        repeat = mode->second.repeat;
    }
    std::int64_t page = 1;
    if (req.has_param("page")) {
        try {
            page = std::stoll(req.get_param_value("page"));
        } catch (const std::exception&) {
        }
    }
    const std::string base = "https://api.github.com" + req.path + "?per_page=100&page=";
    const std::int64_t next = repeat ? 2 : page + 1;
    res.set_header("Link", "<" + base + std::to_string(next) + ">; rel=\"next\", <" + base + std::to_string(next + 1) +
                               ">; rel=\"last\"");
    res.status = 200;
    res.set_content(items.dump(), "application/json; charset=utf-8");
    return true;
}

std::optional<Json> FakeGithubHostile::answer_graphql(const std::string& operation) {
    std::lock_guard lock(mutex_);
    const auto found = graphql_.find(operation);
    if (found == graphql_.end()) return std::nullopt;
    GraphqlMode& mode = found->second;
    const std::int64_t call = mode.calls++;
    const std::int64_t number = mode.cycle > 0 ? call % mode.cycle + 1 : call + 1;
    Json answer = mode.answer;
    answer[Json::json_pointer(mode.page_info)] = Json{{"hasNextPage", true}, {"endCursor", "c" + std::to_string(number)}};
    return answer;
}

}  // namespace vesk_test
