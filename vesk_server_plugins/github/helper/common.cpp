#include "vesk_server_plugins/github/helper/common.hpp"

#include <functional>

#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/http_client/url_path.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/threading/call_budget.hpp"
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

}  // namespace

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

namespace {

const std::string* full_name_of(const Json& repository) {
    if (!repository.is_object()) return nullptr;
    const auto name = repository.find("full_name");
    return name != repository.end() && name->is_string() ? &name->get_ref<const std::string&>() : nullptr;
}

// Walks every page of an organisation's repositories: the walk keeps `cost(page)` bytes for
// each page, and then `take(page)` takes what it keeps of the page's records. The failure's text
// (logged) when the walk failed, a limit of the call included; a call the process's budget
// stopped ends with its ServerBusy.
std::string walk_organization_repositories(const auth::AuthenticationScheme& auth_scheme,
                                           const http::GithubAddresses& addresses, const std::string& organization,
                                           const std::function<std::size_t(const Json& page)>& cost,
                                           const std::function<void(Json& page)>& take) {
    try {
        const std::string path = "/orgs/" + vesk_core::http_client::path_segment("organization", organization) + "/repos";
        vesk_core::http_client::PageWalk walk("GitHub");
        for (std::int64_t page = 1;; ++page) {
            if (page > 1) walk.advance(std::to_string(page));
            auto answer = send_request_to_github(
                auth_scheme, path, Json{{"per_page", constant::MAXIMUM_ITEM_PER_PAGE}, {"page", page}}, nullptr,
                addresses);
            if (!answer.data.is_array()) throw std::runtime_error("the organisation's listing is not a list");
            walk.keep(cost(answer.data));
            take(answer.data);
            const auto next = answer.pages.find("next");
            if (answer.data.empty() || next == answer.pages.end() || next->second <= page) break;
        }
        return {};
    } catch (const std::exception& error) {
        vesk_core::threading::rethrow_server_stop();
        common_logger()->error("Error fetching repositories from {} organization: {}", organization, vesk_core::log::log_text_of(error));
        return error.what();
    }
}

}  // namespace

std::vector<Json> get_organization_repositories(const auth::AuthenticationScheme& auth_scheme,
                                                const http::GithubAddresses& addresses,
                                                const std::string& organization) {
    std::vector<Json> repositories;
    const auto failed = walk_organization_repositories(
        auth_scheme, addresses, organization, [](const Json& page) { return vesk_core::helpers::json_tree_bytes(page); },
        [&](Json& page) {
            for (auto& repository : page) repositories.push_back(std::move(repository));
        });
    if (failed.empty()) common_logger()->info("Found {} repositories in {} organization", repositories.size(), organization);
    return repositories;
}

OrganizationRepositoryNames get_organization_repository_names(const auth::AuthenticationScheme& auth_scheme,
                                                              const http::GithubAddresses& addresses,
                                                              const std::string& organization) {
    OrganizationRepositoryNames out;
    const auto failed = walk_organization_repositories(
        auth_scheme, addresses, organization,
        [&](const Json& page) {
            // The vector of names holds up to twice its elements as it grows.
            std::size_t kept = page.size() * sizeof(std::string);
            for (const auto& repository : page) {
                if (const auto* name = full_name_of(repository)) {
                    kept += sizeof(std::string) + vesk_core::helpers::tree_cost::text_bytes(name->size());
                }
            }
            return kept;
        },
        [&](Json& page) {
            for (auto& repository : page) {
                if (full_name_of(repository)) {
                    out.names.push_back(std::move(repository["full_name"].get_ref<std::string&>()));
                }
            }
        });
    if (failed.empty()) common_logger()->info("Found {} repositories in {} organization", out.names.size(), organization);
    out.stopped = failed;
    return out;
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
            vesk_core::threading::rethrow_server_stop();
            common_logger()->warn("Could not find repository {}: {}", name, vesk_core::log::log_text_of(error));
        }
    }
    if (repositories.empty()) common_logger()->warn("No repositories were successfully fetched");
    return repositories;
}

}  // namespace vesk_server_plugins::github::helper
