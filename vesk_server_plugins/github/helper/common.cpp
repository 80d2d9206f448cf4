#include "vesk_server_plugins/github/helper/common.hpp"

#include <algorithm>
#include <set>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/text.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/http_client/url_path.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"

namespace vesk_server_plugins::github::helper {
namespace {

using vesk_core::Json;

std::shared_ptr<spdlog::logger> common_logger() { return vesk_core::log::get("github.helper.common"); }

std::string quoted_list(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += "'" + names[i] + "'";
    }
    return out + "]";
}

bool counts_as_value(const Json& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value != Json(0);
    if (value.is_string() || value.is_array() || value.is_object()) return !value.empty();
    return true;
}

std::string key_text(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

}  // namespace

std::string full_name_path(const std::string& full_name) {
    const auto slash = full_name.find('/');
    return "repos/" + vesk_core::http_client::path_segment("repositories", full_name.substr(0, slash)) + "/" +
           vesk_core::http_client::path_segment(
               "repositories", slash == std::string::npos ? std::string() : full_name.substr(slash + 1));
}

std::string wildcard_repository_name() { return std::string(constant::DEFAULT_OWNER) + "/*"; }

void check_repository_names(const std::vector<std::string>& repositories) {
    for (const auto& entry : repositories) {
        full_name_path(entry.find('/') != std::string::npos ? entry : std::string(constant::DEFAULT_OWNER) + "/" + entry);
    }
}

std::vector<std::string> resolve_repositories(const std::optional<std::vector<std::string>>& repositories) {
    auto log = common_logger();
    if (!repositories) {
        log->info("No specific repositories provided, will use all repositories in {} organization",
                  constant::DEFAULT_OWNER);
        return {wildcard_repository_name()};
    }
    check_repository_names(*repositories);
    std::vector<std::string> resolved;
    for (const auto& entry : *repositories) {
        if (entry.find('/') != std::string::npos) {
            resolved.push_back(entry);
        } else {
            resolved.push_back(std::string(constant::DEFAULT_OWNER) + "/" + entry);
            log->debug("Resolved repository {} to {}", entry, resolved.back());
        }
    }
    if (resolved.empty()) {
        log->warn("No repositories were successfully resolved");
    } else {
        log->info("Successfully resolved repositories: {}", quoted_list(resolved));
    }
    return resolved;
}

std::vector<Json> get_organization_repositories(const auth::AuthenticationScheme& auth_scheme,
                                                const http::GithubAddresses& addresses,
                                                const std::string& organization) {
    std::vector<Json> repositories;
    try {
        const std::string path = "/orgs/" + vesk_core::http_client::path_segment("organization", organization) + "/repos";
        vesk_core::http_client::PageWalk walk("GitHub");
        for (std::int64_t page = 1;; ++page) {
            if (page > 1) walk.advance(std::to_string(page));
            const auto answer = send_request_to_github(
                auth_scheme, path, Json{{"per_page", constant::MAXIMUM_ITEM_PER_PAGE}, {"page", page}}, nullptr,
                addresses);
            if (!answer.data.is_array()) throw std::runtime_error("the organisation's listing is not a list");
            for (const auto& repository : answer.data) repositories.push_back(repository);
            const auto next = answer.pages.find("next");
            if (answer.data.empty() || next == answer.pages.end() || next->second <= page) break;
        }
        common_logger()->info("Found {} repositories in {} organization", repositories.size(), organization);
    } catch (const std::exception& error) {
        common_logger()->error("Error fetching repositories from {} organization: {}", organization, error.what());
    }
    return repositories;
}

std::vector<Json> get_repository_objects(const auth::AuthenticationScheme& auth_scheme,
                                         const http::GithubAddresses& addresses,
                                         const std::optional<std::vector<std::string>>& repository_names) {
    const auto resolved = resolve_repositories(repository_names);
    if (resolved.size() == 1 && resolved.front() == wildcard_repository_name()) {
        return get_organization_repositories(auth_scheme, addresses, constant::DEFAULT_OWNER);
    }
    std::vector<Json> repositories;
    for (const auto& name : resolved) {
        const std::string path = full_name_path(name);
        try {
            auto answer = send_request_to_github(auth_scheme, path, Json::object(), nullptr, addresses);
            repositories.push_back(std::move(answer.data));
            common_logger()->debug("Successfully fetched repository {}", name);
        } catch (const std::exception& error) {
            common_logger()->warn("Could not find repository {}: {}", name, error.what());
        }
    }
    if (repositories.empty()) common_logger()->warn("No repositories were successfully fetched");
    return repositories;
}

Json count_items(const Json& items, const std::string& key) {
    struct Entry {
        std::string value;
        std::int64_t total = 0;
        std::set<std::string> repositories;
    };
    if (!items.is_array()) return Json::object();
    const bool any = std::any_of(items.begin(), items.end(),
                                 [&](const Json& item) { return item.is_object() && item.contains(key); });
    if (!any) return Json::object();
    std::vector<Entry> entries;
    const auto entry_for = [&](const std::string& value) -> Entry& {
        for (auto& entry : entries) {
            if (entry.value == value) return entry;
        }
        entries.push_back(Entry{value, 0, {}});
        return entries.back();
    };
    for (const auto& item : items) {
        if (!item.is_object()) continue;
        const auto field = item.find(key);
        if (field == item.end() || !counts_as_value(*field)) continue;
        const Json values = field->is_array() ? *field : Json::array({*field});
        const auto repository = item.find("repository");
        for (const auto& value : values) {
            Entry& entry = entry_for(key_text(value));
            ++entry.total;
            if (repository != item.end()) entry.repositories.insert(key_text(*repository));
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.total > b.total; });
    Json out = Json::object();
    for (const auto& entry : entries) {
        out[entry.value] = Json{{"total_items", entry.total},
                                {"repositories", Json(std::vector<std::string>(entry.repositories.begin(),
                                                                               entry.repositories.end()))}};
    }
    return out;
}

std::optional<DateTime> convert_to_datetime(const std::optional<std::string>& date_str) {
    if (!date_str || date_str->empty()) return std::nullopt;
    auto value = DateTime::parse_iso8601(*date_str);
    if (!value) throw vesk_core::ValueError("Invalid isoformat string: '" + *date_str + "'");
    return value;
}

std::optional<DateTime> parse_date(const Json& date_value, const std::optional<DateTime>& default_value) {
    if (date_value.is_null()) return default_value;
    if (!date_value.is_string()) {
        common_logger()->warn("Unexpected date value type: {}", date_value.type_name());
        return default_value;
    }
    std::string text = date_value.get<std::string>();
    const bool has_t = text.find('T') != std::string::npos;
    std::string candidate;
    if (has_t && text.find('Z') != std::string::npos) {
        for (const char c : text) candidate += c == 'Z' ? std::string("+00:00") : std::string(1, c);
    } else if (has_t || (text.find(' ') != std::string::npos && text.find(':') != std::string::npos)) {
        candidate = text;
    } else {
        candidate = text + "T00:00:00";
    }
    if (auto value = DateTime::parse_iso8601(candidate)) return value;
    common_logger()->warn("Unexpected date value: {}", vesk_core::helpers::relayed_text(text));
    return default_value;
}

std::int64_t get_sanitized_per_page(std::optional<std::int64_t> per_page) {
    if (!per_page || *per_page == 0) return constant::DEFAULT_ITEM_PER_PAGE;
    return std::min(std::max(constant::MINIMUM_ITEM_PER_PAGE, *per_page), constant::MAXIMUM_ITEM_PER_PAGE);
}

std::int64_t get_sanitized_page(std::optional<std::int64_t> page) {
    if (!page || *page == 0) return constant::DEFAULT_PAGE;
    return std::max(constant::DEFAULT_PAGE, *page);
}

}  // namespace vesk_server_plugins::github::helper
