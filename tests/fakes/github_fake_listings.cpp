#include "fakes/github_fake_listings.hpp"

#include <httplib.h>

#include <algorithm>
#include <sstream>
#include <string_view>
#include <vector>

#include "fakes/github_fake_paging.hpp"

namespace vesk_test {

namespace {

using vesk_core::Json;

void listing_answer(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void listing_message(httplib::Response& res, int status, const std::string& text) {
    listing_answer(res, status, Json{{"message", text}, {"documentation_url", "https://docs.github.com/rest"}});
}

std::int64_t listing_number(const httplib::Request& req, const char* name, std::int64_t fallback) {
    if (!req.has_param(name)) return fallback;
    try {
        return std::stoll(req.get_param_value(name));
    } catch (const std::exception&) {
        return fallback;
    }
}

std::string_view text_view(const Json& object, const char* member) {
    const auto found = object.find(member);
    return found != object.end() && found->is_string() ? std::string_view(found->get_ref<const std::string&>())
                                                       : std::string_view();
}

std::string text_of(const Json& object, const char* member) { return std::string(text_view(object, member)); }

std::string login_in(const Json& object, const char* member) {
    const auto found = object.find(member);
    return found != object.end() && found->is_object() ? text_of(*found, "login") : std::string();
}

std::vector<std::string> comma_split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

bool keeps_issue(const httplib::Request& req, const Json& item) {
    const std::string state = req.has_param("state") ? req.get_param_value("state") : "open";
    if (state != "all" && text_of(item, "state") != state) return false;
    if (req.has_param("creator") && login_in(item, "user") != req.get_param_value("creator")) return false;
    if (req.has_param("assignee") && login_in(item, "assignee") != req.get_param_value("assignee")) return false;
    if (req.has_param("labels")) {
        for (const auto& wanted : comma_split(req.get_param_value("labels"))) {
            bool found = false;
            const auto labels = item.find("labels");
            if (labels != item.end() && labels->is_array()) {
                for (const auto& label : *labels) found = found || text_view(label, "name") == wanted;
            }
            if (!found) return false;
        }
    }
    if (req.has_param("milestone")) {
        const auto milestone = item.find("milestone");
        if (milestone == item.end() || !milestone->is_object() ||
            std::to_string(milestone->value("number", 0)) != req.get_param_value("milestone")) {
            return false;
        }
    }
    // GitHub's fixed-width UTC texts compare as their times.
    if (req.has_param("since") && text_of(item, "updated_at") < req.get_param_value("since")) return false;
    return true;
}

std::string link_to(const std::string& base, std::int64_t per_page, std::int64_t page, const char* rel) {
    return "<" + base + "?per_page=" + std::to_string(per_page) + "&page=" + std::to_string(page) + ">; rel=\"" + rel + "\"";
}

}  // namespace

Json FakeGithubListings::issue_object(const std::string& full_name, int number, const std::string& login,
                                      const std::string& created_at) {
    const std::string api = "https://api.github.com/repos/" + full_name + "/issues/" + std::to_string(number);
    return Json{{"url", api},
                {"repository_url", "https://api.github.com/repos/" + full_name},
                {"html_url", "https://github.com/" + full_name + "/issues/" + std::to_string(number)},
                {"id", 1000 + number},
                {"number", number},
                {"title", "Issue " + std::to_string(number)},
                {"user", Json{{"login", login}, {"id", 1}, {"type", "User"}}},
                {"labels", Json::array()},
                {"state", "open"},
                {"locked", false},
                {"assignee", nullptr},
                {"assignees", Json::array()},
                {"milestone", nullptr},
                {"comments", 0},
                {"created_at", created_at},
                {"updated_at", created_at},
                {"closed_at", nullptr},
                {"author_association", "MEMBER"},
                {"body", "Body of issue " + std::to_string(number)}};
}

Json FakeGithubListings::pull_object(const std::string& full_name, int number, const std::string& login,
                                     const std::string& created_at, const std::string& updated_at,
                                     const std::optional<std::string>& merged_at) {
    const std::string api = "https://api.github.com/repos/" + full_name + "/pulls/" + std::to_string(number);
    return Json{{"url", api},
                {"id", 2000 + number},
                {"html_url", "https://github.com/" + full_name + "/pull/" + std::to_string(number)},
                {"number", number},
                {"state", merged_at ? "closed" : "open"},
                {"locked", false},
                {"title", "Pull request " + std::to_string(number)},
                {"user", Json{{"login", login}, {"id", 1}, {"type", "User"}}},
                {"body", "Please pull these awesome changes"},
                {"labels", Json::array()},
                {"milestone", nullptr},
                {"created_at", created_at},
                {"updated_at", updated_at},
                {"closed_at", merged_at ? Json(*merged_at) : Json(nullptr)},
                {"merged_at", merged_at ? Json(*merged_at) : Json(nullptr)},
                {"assignee", nullptr},
                {"assignees", Json::array()},
                {"draft", false},
                {"author_association", "OWNER"}};
}

void FakeGithubListings::add_issue(const std::string& full_name, Json issue) {
    std::lock_guard lock(mutex_);
    auto& list = issues_[full_name];
    if (!list.is_array()) list = Json::array();
    list.push_back(std::move(issue));
}

void FakeGithubListings::add_pull(const std::string& full_name, Json pull) {
    std::lock_guard lock(mutex_);
    auto& list = pulls_[full_name];
    if (!list.is_array()) list = Json::array();
    list.push_back(std::move(pull));
}

void FakeGithubListings::fail_page(const std::string& full_name, const std::string& listing, int page) {
    std::lock_guard lock(mutex_);
    failing_pages_.insert({full_name, listing, page});
}

bool FakeGithubListings::has_issues(const std::string& full_name) const {
    std::lock_guard lock(mutex_);
    return issues_.count(full_name) > 0;
}

void FakeGithubListings::install(const Route& route, std::function<bool(const httplib::Request&)> authorized,
                                 Handler other_issues) {
    authorized_ = std::move(authorized);
    route("GET", R"(/repos/([^/]+)/([^/]+)/issues)",
          [this, other_issues = std::move(other_issues)](const httplib::Request& req, httplib::Response& res) {
              if (!has_issues(req.matches[1].str() + "/" + req.matches[2].str())) return other_issues(req, res);
              answer_listing(req, res, "issues");
          });
    route("GET", R"(/repos/([^/]+)/([^/]+)/pulls)",
          [this](const httplib::Request& req, httplib::Response& res) { answer_listing(req, res, "pulls"); });
}

void FakeGithubListings::answer_listing(const httplib::Request& req, httplib::Response& res,
                                        const std::string& listing) const {
    if (!authorized_(req)) return listing_message(res, 401, "Bad credentials");
    const std::string full_name = req.matches[1].str() + "/" + req.matches[2].str();
    const std::int64_t per_page = std::clamp<std::int64_t>(listing_number(req, "per_page", 30), 1, 100);
    const std::int64_t page = std::max<std::int64_t>(1, listing_number(req, "page", 1));
    const std::string sort = req.has_param("sort") ? req.get_param_value("sort") : "created";
    const char* field = sort == "updated" ? "updated_at" : "created_at";
    const bool ascending = req.has_param("direction") ? req.get_param_value("direction") == "asc" : false;
    // Chosen, sorted and written out under the lock without copying the stored items, so
    // the calls of many concurrent fetches do not queue behind each other's copies.
    std::string body = "[";
    std::int64_t last = 1;
    {
        std::lock_guard lock(mutex_);
        std::vector<const Json*> items;
        if (failing_pages_.count({full_name, listing, static_cast<int>(page)})) {
            return listing_message(res, 500, "Server Error");
        }
        const auto& store = listing == "issues" ? issues_ : pulls_;
        const auto found = store.find(full_name);
        if (found == store.end()) {
            if (listing == "issues") return listing_message(res, 404, "Not Found");
        } else {
            for (const auto& item : found->second) {
                if (listing == "issues" ? keeps_issue(req, item) : [&] {
                        const std::string state = req.has_param("state") ? req.get_param_value("state") : "open";
                        return state == "all" || text_of(item, "state") == state;
                    }()) {
                    items.push_back(&item);
                }
            }
        }
        std::stable_sort(items.begin(), items.end(), [&](const Json* a, const Json* b) {
            return ascending ? text_view(*a, field) < text_view(*b, field) : text_view(*a, field) > text_view(*b, field);
        });
        const auto total = static_cast<std::int64_t>(items.size());
        last = std::max<std::int64_t>(1, (total + per_page - 1) / per_page);
        const auto slice = fake_page_slice(page, per_page, total);
        for (std::int64_t i = slice.first; i < slice.end; ++i) {
            if (body.size() > 1) body += ',';
            body += items[i]->dump();
        }
    }
    body += ']';
    if (last > 1) {
        const std::string base = "https://api.github.com/repositories/1296269/" + listing;
        std::vector<std::string> links;
        if (page > 1) links.push_back(link_to(base, per_page, page - 1, "prev"));
        if (page < last) links.push_back(link_to(base, per_page, page + 1, "next"));
        if (page < last) links.push_back(link_to(base, per_page, last, "last"));
        if (page > 1) links.push_back(link_to(base, per_page, 1, "first"));
        std::string header;
        for (const auto& link : links) header += (header.empty() ? "" : ", ") + link;
        res.set_header("Link", header);
    }
    res.status = 200;
    res.set_content(std::move(body), "application/json; charset=utf-8");
}

}  // namespace vesk_test
