#pragma once
// Bodies naming one repository, and those of the contributor, collaborator and release
// listings and of the contribution search.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/github/base/collaborator_filters.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/requests/common.hpp"
#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::github::requests {

namespace gm = handler::model;

struct BasicRepositoryRequest : handler::BaseRequestModel {
    std::string owner;
    std::string repo;

    static constexpr const char* model_name = "BasicRepositoryRequest";
    static constexpr const char* model_description = "Request model for getting repository contributors.";
    static constexpr auto fields = gm::fields<handler::BaseRequestModel>(
        gm::field(&BasicRepositoryRequest::owner, "owner").description("Owner of the repository"),
        gm::field(&BasicRepositoryRequest::repo, "repo").description("Name of the repository"));
};

struct GetContributorsRequest : BasicRepositoryRequest {
    std::optional<bool> anon;
    std::optional<std::int64_t> per_page = constant::DEFAULT_ITEM_PER_PAGE;
    std::optional<std::int64_t> page = constant::DEFAULT_PAGE;

    static constexpr const char* model_name = "GetContributorsRequest";
    static constexpr const char* model_description = "Request model for getting repository contributors.";
    static constexpr auto fields = gm::fields<BasicRepositoryRequest>(
        gm::field(&GetContributorsRequest::anon, "anon").description("If true, include anonymous contributors in results"),
        gm::field(&GetContributorsRequest::per_page, "per_page")
            .default_value(constant::DEFAULT_ITEM_PER_PAGE)
            .ge(constant::MINIMUM_ITEM_PER_PAGE)
            .le(constant::MAXIMUM_ITEM_PER_PAGE)
            .description("The number of results per page (max " VESK_GITHUB_PER_PAGE_TEXT ")."),
        gm::field(&GetContributorsRequest::page, "page").default_value(constant::DEFAULT_PAGE).ge(1).description("The page number"));
};

struct SearchContributorsRequest : handler::BaseRequestModel {
    std::string name;
    std::optional<std::vector<std::string>> repositories;
    std::string since;
    std::string until;

    static constexpr const char* model_name = "SearchContributorsRequest";
    static constexpr const char* model_description = "Request model for searching repository contributors.";
    static constexpr auto fields = gm::fields<handler::BaseRequestModel>(
        gm::field(&SearchContributorsRequest::name, "name").description("Name or username or email of the contributor to search for"),
        gm::field(&SearchContributorsRequest::repositories, "repositories")
            .description("List of repository names to search in. If not provided, all repositories will be searched."),
        gm::field(&SearchContributorsRequest::since, "since")
            .description("Start date filter for contributions search in ISO format (YYYY-MM-DD)"),
        gm::field(&SearchContributorsRequest::until, "until")
            .description("End date filter for contributions search in ISO format (YYYY-MM-DD)"));
};

struct GetCollaboratorsRequest : BasicRepositoryRequest {
    std::optional<base::GithubCollaboratorAffiliation> affiliation = base::GithubCollaboratorAffiliation::ALL;
    std::optional<base::GithubCollaboratorPermission> permission;
    std::optional<std::int64_t> per_page = constant::DEFAULT_ITEM_PER_PAGE;
    std::optional<std::int64_t> page = constant::DEFAULT_PAGE;

    static constexpr const char* model_name = "GetCollaboratorsRequest";
    static constexpr const char* model_description =
        "Request model for getting repository collaborators.\n\n"
        "This model is based on the GitHub REST API for listing repository collaborators.";
    static constexpr auto fields = gm::fields<BasicRepositoryRequest>(
        gm::field(&GetCollaboratorsRequest::affiliation, "affiliation")
            .default_value(base::GithubCollaboratorAffiliation::ALL)
            .description("Filter collaborators returned by their affiliation. 'outside' means all outside collaborators "
                         "of an organization-owned repository. 'direct' means all collaborators with permissions to an "
                         "organization-owned repository, regardless of organization membership status. 'all' means "
                         "all collaborators the authenticated user can see."),
        gm::field(&GetCollaboratorsRequest::permission, "permission")
            .description("Filter collaborators by the permissions they have on the repository. If not specified, all "
                         "collaborators will be returned."),
        gm::field(&GetCollaboratorsRequest::per_page, "per_page")
            .default_value(constant::DEFAULT_ITEM_PER_PAGE)
            .ge(constant::MINIMUM_ITEM_PER_PAGE)
            .le(constant::MAXIMUM_ITEM_PER_PAGE)
            .description("The number of results per page (max " VESK_GITHUB_PER_PAGE_TEXT ")."),
        gm::field(&GetCollaboratorsRequest::page, "page")
            .default_value(constant::DEFAULT_PAGE)
            .description("The page number of the results to fetch."));
};

struct GetReleasesRequest : BasicRepositoryRequest {
    std::optional<std::int64_t> per_page = constant::DEFAULT_ITEM_PER_PAGE;
    std::optional<std::int64_t> page = constant::DEFAULT_PAGE;

    static constexpr const char* model_name = "GetReleasesRequest";
    static constexpr const char* model_description = "Request model for getting repository releases.";
    static constexpr auto fields = gm::fields<BasicRepositoryRequest>(
        gm::field(&GetReleasesRequest::per_page, "per_page")
            .default_value(constant::DEFAULT_ITEM_PER_PAGE)
            .ge(constant::MINIMUM_ITEM_PER_PAGE)
            .le(constant::MAXIMUM_ITEM_PER_PAGE)
            .description("The number of results per page (max " VESK_GITHUB_PER_PAGE_TEXT ")."),
        gm::field(&GetReleasesRequest::page, "page").default_value(constant::DEFAULT_PAGE).ge(1).description("The page number"));
};

}  // namespace vesk_server_plugins::github::requests
