#pragma once
// Repository GQL model and fragment: a repository's name and its owner's login.
#include <string>

#include "vesk_server_plugins/github/gql/fragments/base.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::gql::fragments {

inline constexpr const char* REPOSITORY_FRAGMENT = R"(fragment RepositoryFragment on Repository {
  name
  owner {
    login
  }
})";

struct GQLRepository {
    std::string name;
    std::string owner;

    static constexpr const char* model_name = "GQLRepository";
    static constexpr const char* fragment_text = REPOSITORY_FRAGMENT;
    static constexpr const char* model_description = "Repository model.";
    static constexpr auto fields = handler::model::fields(
        from("name", handler::model::field(&GQLRepository::name, "name").description("The name of the repository")),
        from("owner.login",
             handler::model::field(&GQLRepository::owner, "owner").description("The owner of the repository")));

    static Json mapping(Json data);
    friend bool operator==(const GQLRepository&, const GQLRepository&) = default;
};

}  // namespace vesk_server_plugins::github::gql::fragments
