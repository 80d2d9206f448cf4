#pragma once
// The two filters of a repository's collaborator listing, sent to GitHub as their texts
// ("affiliation", "permission"). helper/repositories exports them with the listing; the
// request record of the route reads them here.
#include "vesk_server_plugins/handler/model/enumeration.hpp"

namespace vesk_server_plugins::github::base {

enum class GithubCollaboratorAffiliation { OUTSIDE, DIRECT, ALL };
constexpr auto describe_enum(GithubCollaboratorAffiliation) {
    using handler::model::value;
    return handler::model::enumeration<GithubCollaboratorAffiliation>(
        value(GithubCollaboratorAffiliation::OUTSIDE, "outside"), value(GithubCollaboratorAffiliation::DIRECT, "direct"),
        value(GithubCollaboratorAffiliation::ALL, "all"));
}

enum class GithubCollaboratorPermission { PULL, TRIAGE, PUSH, MAINTAIN, ADMIN };
constexpr auto describe_enum(GithubCollaboratorPermission) {
    using handler::model::value;
    return handler::model::enumeration<GithubCollaboratorPermission>(
        value(GithubCollaboratorPermission::PULL, "pull"), value(GithubCollaboratorPermission::TRIAGE, "triage"),
        value(GithubCollaboratorPermission::PUSH, "push"), value(GithubCollaboratorPermission::MAINTAIN, "maintain"),
        value(GithubCollaboratorPermission::ADMIN, "admin"));
}

}  // namespace vesk_server_plugins::github::base
