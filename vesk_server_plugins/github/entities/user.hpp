#pragma once
// People of the GitHub data model: a Git identity, a GitHub account summary, a
// collaborator's permissions and a collaborator. Plain records: a present key keeps its
// value (null included), a missing one takes the default, unknown keys are dropped.
#include <cstdint>
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::entities {

using vesk_core::Json;
using handler::model::DateTime;

struct GitUser {
    DateTime date;
    std::optional<std::string> name;
    std::optional<std::string> email;

    static constexpr const char* model_name = "GitUser";
    static constexpr const char* model_description = "A Git user with basic information used in commits.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(handler::model::field(&GitUser::date, "date"),
                                                          handler::model::field(&GitUser::name, "name"),
                                                          handler::model::field(&GitUser::email, "email"));
    friend bool operator==(const GitUser&, const GitUser&) = default;
};

#define VESK_GITHUB_USER_TEXT(MEMBER) handler::model::field(&SimpleUser::MEMBER, #MEMBER).default_value("")
struct SimpleUser {
    std::optional<std::string> name, email, login, node_id, avatar_url, gravatar_id, url, html_url, followers_url,
        following_url, gists_url, starred_url, subscriptions_url, organizations_url, repos_url, events_url,
        received_events_url, type, starred_at, user_view_type;
    std::optional<std::int64_t> id;
    std::optional<bool> site_admin;

    static constexpr const char* model_name = "SimpleUser";
    static constexpr const char* model_description = "A GitHub user.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&SimpleUser::name, "name"), handler::model::field(&SimpleUser::email, "email"),
        VESK_GITHUB_USER_TEXT(login), handler::model::field(&SimpleUser::id, "id").default_value(std::int64_t{0}),
        VESK_GITHUB_USER_TEXT(node_id), VESK_GITHUB_USER_TEXT(avatar_url),
        handler::model::field(&SimpleUser::gravatar_id, "gravatar_id"), VESK_GITHUB_USER_TEXT(url),
        VESK_GITHUB_USER_TEXT(html_url), VESK_GITHUB_USER_TEXT(followers_url), VESK_GITHUB_USER_TEXT(following_url),
        VESK_GITHUB_USER_TEXT(gists_url), VESK_GITHUB_USER_TEXT(starred_url), VESK_GITHUB_USER_TEXT(subscriptions_url),
        VESK_GITHUB_USER_TEXT(organizations_url), VESK_GITHUB_USER_TEXT(repos_url), VESK_GITHUB_USER_TEXT(events_url),
        VESK_GITHUB_USER_TEXT(received_events_url), VESK_GITHUB_USER_TEXT(type),
        handler::model::field(&SimpleUser::site_admin, "site_admin").default_value(false),
        handler::model::field(&SimpleUser::starred_at, "starred_at"),
        handler::model::field(&SimpleUser::user_view_type, "user_view_type"));

    static SimpleUser from_dict(const Json& data);
    friend bool operator==(const SimpleUser&, const SimpleUser&) = default;
};
#undef VESK_GITHUB_USER_TEXT

struct Permissions {
    bool pull = false;
    bool push = false;
    bool admin = false;
    std::optional<bool> triage;
    std::optional<bool> maintain;

    static constexpr const char* model_name = "Permissions";
    static constexpr const char* model_description = "Repository permissions for a collaborator.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&Permissions::pull, "pull"), handler::model::field(&Permissions::push, "push"),
        handler::model::field(&Permissions::admin, "admin"), handler::model::field(&Permissions::triage, "triage"),
        handler::model::field(&Permissions::maintain, "maintain"));

    static Permissions from_dict(const Json& data);
    friend bool operator==(const Permissions&, const Permissions&) = default;
};

struct Collaborator : SimpleUser {
    std::optional<std::string> role_name;
    std::optional<Permissions> permissions;

    static constexpr const char* model_name = "Collaborator";
    static constexpr const char* model_description = "A GitHub repository collaborator.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields<SimpleUser>(
        handler::model::field(&Collaborator::role_name, "role_name").default_value(""),
        handler::model::field(&Collaborator::permissions, "permissions"));

    // "permissions" present must be a permissions object (null refused).
    static Collaborator from_dict(const Json& data);
    friend bool operator==(const Collaborator&, const Collaborator&) = default;
};

}  // namespace vesk_server_plugins::github::entities
