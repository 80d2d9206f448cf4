#include "vesk_server_plugins/github/helper/repositories.hpp"

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/http_client/url_path.hpp"
#include "vesk_server_plugins/github/helper/common.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"
#include "vesk_server_plugins/github/helper/pagination.hpp"
#include "vesk_server_plugins/github/helper/rest_page.hpp"
#include "vesk_server_plugins/github/helper/token_digest.hpp"

namespace vesk_server_plugins::github::helper {

using vesk_core::Json;

std::string repository_path(const std::string& owner, const std::string& repo, const std::string& suffix) {
    // The owner is checked first, so a refusal names the first field that is wrong.
    std::string path = "repos/" + vesk_core::http_client::path_segment("owner", owner);
    return path + "/" + vesk_core::http_client::path_segment("repo", repo) + suffix;
}

namespace {

void put_page(Json& query, std::optional<std::int64_t> per_page, std::optional<std::int64_t> page) {
    query["per_page"] = get_sanitized_per_page(per_page);
    query["page"] = get_sanitized_page(page);
}

}  // namespace

std::pair<std::vector<entities::Commit>, Json> get_repository_commits(const requests::GetCommitsRequest& request,
                                                                      const auth::AuthenticationScheme& auth_scheme,
                                                                      const http::GithubAddresses& addresses) {
    Json query = Json::object();
    const auto put = [&](const char* name, const std::optional<std::string>& value) {
        if (value) query[name] = *value;
    };
    put("sha", request.sha);
    put("path", request.path);
    put("author", request.author);
    put("since", request.since);
    put("until", request.until);
    put_page(query, request.per_page, request.page);
    return list_rest_page<entities::Commit>(auth_scheme, addresses,
                                            repository_path(request.owner, request.repo, "/commits"), query);
}

std::pair<std::vector<entities::Collaborator>, Json> get_repository_collaborators(
    const requests::GetCollaboratorsRequest& request, const auth::AuthenticationScheme& auth_scheme,
    const http::GithubAddresses& addresses) {
    Json query = Json::object();
    if (request.affiliation) query["affiliation"] = std::string(handler::model::enum_text(*request.affiliation));
    if (request.permission) query["permission"] = std::string(handler::model::enum_text(*request.permission));
    put_page(query, request.per_page, request.page);
    return list_rest_page<entities::Collaborator>(auth_scheme, addresses,
                                                  repository_path(request.owner, request.repo, "/collaborators"), query);
}

std::pair<std::vector<entities::Release>, Json> get_repository_releases(const requests::GetReleasesRequest& request,
                                                                        const auth::AuthenticationScheme& auth_scheme,
                                                                        const http::GithubAddresses& addresses) {
    Json query = Json::object();
    put_page(query, request.per_page, request.page);
    return list_rest_page<entities::Release>(auth_scheme, addresses,
                                             repository_path(request.owner, request.repo, "/releases"), query);
}

Json get_repository_languages(const std::string& owner, const std::string& repo,
                              const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses) {
    return send_request_to_github(auth_scheme, repository_path(owner, repo, "/languages"), Json::object(), nullptr,
                                  addresses)
        .data;
}

std::vector<std::string> get_organization_members(const auth::AuthenticationScheme& auth_scheme,
                                                  const vesk_core::cache::CacheService& cache_service,
                                                  const std::string& organization,
                                                  const http::GithubAddresses& addresses) {
    const std::string key = vesk_core::cache::CacheService::build_key("github", "organization", "members", organization,
                                                                      token_digest(auth_scheme));
    if (auto cached = cache_service.get(key); cached && !cached->empty()) {
        return Json::parse(*cached).get<std::vector<std::string>>();
    }
    const std::string organization_segment = vesk_core::http_client::path_segment("organization", organization);
    // The organisation first, so that an unknown one fails as GitHub's 404 even when the
    // member listing would answer differently.
    send_request_to_github(auth_scheme, "orgs/" + organization_segment, Json::object(), nullptr, addresses);
    std::vector<std::string> logins;
    vesk_core::http_client::PageWalk walk("GitHub");
    for (std::int64_t page = 1;; ++page) {
        if (page > 1) walk.advance(std::to_string(page));
        const auto response = send_request_to_github(auth_scheme, "orgs/" + organization_segment + "/members",
                                                     Json{{"per_page", 100}, {"page", page}}, nullptr, addresses);
        if (!response.data.is_array() || response.data.empty()) break;
        for (const auto& member : response.data) {
            if (member.is_object() && member.contains("login") && member["login"].is_string()) {
                logins.push_back(member["login"].get<std::string>());
                walk.keep(sizeof(std::string) + logins.back().capacity());
            }
        }
        const auto next = response.pages.find("next");
        if (next == response.pages.end() || next->second <= page) break;
    }
    cache_service.set(key, Json(logins).dump(), MEMBERS_CACHE_TTL);
    return logins;
}

}  // namespace vesk_server_plugins::github::helper
