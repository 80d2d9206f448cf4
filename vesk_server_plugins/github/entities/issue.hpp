#pragma once
// Issues Entity: GitHub's REST issue with its labels, milestone, pull-request reference
// and repository, member for member as GitHub names them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/github/entities/user.hpp"

namespace vesk_server_plugins::github::entities {

#define VESK_GITHUB_F(TYPE, MEMBER) handler::model::field(&TYPE::MEMBER, #MEMBER)

struct Label {
    std::int64_t id = 0;
    std::string node_id, url, name, color;
    bool default_ = false;
    std::optional<std::string> description;
    static constexpr const char* model_description = "A GitHub issue label.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(Label, id), VESK_GITHUB_F(Label, node_id), VESK_GITHUB_F(Label, url), VESK_GITHUB_F(Label, name),
        VESK_GITHUB_F(Label, color), handler::model::field(&Label::default_, "default"),
        VESK_GITHUB_F(Label, description));
    static Label from_dict(const Json& data);
    friend bool operator==(const Label&, const Label&) = default;
};

struct PullRequest {
    std::string url, html_url, diff_url, patch_url;
    static constexpr const char* model_description = "A GitHub pull request reference.";
    static constexpr bool plain_record = true;
    static constexpr auto fields =
        handler::model::fields(VESK_GITHUB_F(PullRequest, url), VESK_GITHUB_F(PullRequest, html_url),
                               VESK_GITHUB_F(PullRequest, diff_url), VESK_GITHUB_F(PullRequest, patch_url));
    static PullRequest from_dict(const Json& data);
    friend bool operator==(const PullRequest&, const PullRequest&) = default;
};

struct Milestone {
    std::int64_t id = 0;
    std::string node_id;
    std::int64_t number = 0;
    std::string state, title;
    std::int64_t open_issues = 0, closed_issues = 0;
    std::optional<DateTime> created_at, updated_at;
    std::string url, html_url, labels_url;
    std::optional<std::string> description;
    std::optional<SimpleUser> creator;
    std::optional<DateTime> closed_at, due_on;
    // The members from_dict reads by the REST date rule.
    static constexpr std::array<const char*, 4> date_members = {"created_at", "updated_at", "closed_at", "due_on"};
    static constexpr const char* model_description = "A GitHub milestone.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(Milestone, id), VESK_GITHUB_F(Milestone, node_id), VESK_GITHUB_F(Milestone, number),
        VESK_GITHUB_F(Milestone, state), VESK_GITHUB_F(Milestone, title), VESK_GITHUB_F(Milestone, open_issues),
        VESK_GITHUB_F(Milestone, closed_issues), VESK_GITHUB_F(Milestone, created_at).required(),
        VESK_GITHUB_F(Milestone, updated_at).required(), VESK_GITHUB_F(Milestone, url),
        VESK_GITHUB_F(Milestone, html_url), VESK_GITHUB_F(Milestone, labels_url), VESK_GITHUB_F(Milestone, description),
        VESK_GITHUB_F(Milestone, creator), VESK_GITHUB_F(Milestone, closed_at), VESK_GITHUB_F(Milestone, due_on));
    static Milestone from_dict(const Json& data);
    friend bool operator==(const Milestone&, const Milestone&) = default;
};

struct LicenseSimple {
    std::string key, name, node_id;
    std::optional<std::string> url, spdx_id, html_url;
    static constexpr const char* model_description = "License simple entity.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(LicenseSimple, key), VESK_GITHUB_F(LicenseSimple, name), VESK_GITHUB_F(LicenseSimple, node_id),
        VESK_GITHUB_F(LicenseSimple, url), VESK_GITHUB_F(LicenseSimple, spdx_id), VESK_GITHUB_F(LicenseSimple, html_url));
    friend bool operator==(const LicenseSimple&, const LicenseSimple&) = default;
};

// The repository of an issue is kept as the map GitHub sent (nothing builds this
// record); it documents the shape.
struct Repository {
    std::int64_t id = 0;
    std::string node_id, name, full_name;
    SimpleUser owner;
    bool private_ = false;
    std::string html_url;
    bool fork = false;
    std::string url, archive_url, assignees_url, blobs_url, branches_url, collaborators_url, comments_url, commits_url,
        compare_url, contents_url, contributors_url, deployments_url, downloads_url, events_url;
    std::int64_t forks = 0;
    std::optional<std::string> description;
    std::optional<LicenseSimple> license;
    std::optional<handler::model::JsonObject> permissions;
    static constexpr const char* model_description = "Repository entity.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(Repository, id), VESK_GITHUB_F(Repository, node_id), VESK_GITHUB_F(Repository, name),
        VESK_GITHUB_F(Repository, full_name), VESK_GITHUB_F(Repository, owner),
        handler::model::field(&Repository::private_, "private"), VESK_GITHUB_F(Repository, html_url),
        VESK_GITHUB_F(Repository, fork), VESK_GITHUB_F(Repository, url), VESK_GITHUB_F(Repository, archive_url),
        VESK_GITHUB_F(Repository, assignees_url), VESK_GITHUB_F(Repository, blobs_url),
        VESK_GITHUB_F(Repository, branches_url), VESK_GITHUB_F(Repository, collaborators_url),
        VESK_GITHUB_F(Repository, comments_url), VESK_GITHUB_F(Repository, commits_url),
        VESK_GITHUB_F(Repository, compare_url), VESK_GITHUB_F(Repository, contents_url),
        VESK_GITHUB_F(Repository, contributors_url), VESK_GITHUB_F(Repository, deployments_url),
        VESK_GITHUB_F(Repository, downloads_url), VESK_GITHUB_F(Repository, events_url), VESK_GITHUB_F(Repository, forks),
        VESK_GITHUB_F(Repository, description), VESK_GITHUB_F(Repository, license),
        VESK_GITHUB_F(Repository, permissions));
};

struct Issue {
    std::int64_t id = 0;
    std::string node_id;
    std::int64_t number = 0;
    std::string state, title;
    bool locked = false;
    std::int64_t comments = 0;
    std::optional<DateTime> created_at, updated_at;
    std::string author_association, url, repository_url, labels_url, comments_url, events_url, html_url;
    std::vector<Label> labels;
    std::optional<std::string> body;
    std::optional<SimpleUser> user, assignee;
    std::optional<std::vector<SimpleUser>> assignees;
    std::optional<Milestone> milestone;
    std::optional<std::string> active_lock_reason;
    std::optional<PullRequest> pull_request;
    std::optional<DateTime> closed_at;
    std::optional<SimpleUser> closed_by;
    std::optional<std::string> state_reason, body_html, body_text, timeline_url;
    Json repository = nullptr;  // GitHub's repository map, unconverted
    std::optional<bool> draft;
    // The members from_dict reads by the REST date rule.
    static constexpr std::array<const char*, 3> date_members = {"created_at", "updated_at", "closed_at"};
    // The nested records GitHub may send empty (false, 0, "", [] or {}) rather than null:
    // from_dict drops them, so they read as missing.
    static constexpr std::array<const char*, 5> dropped_when_empty = {"user", "assignee", "closed_by", "milestone",
                                                                      "pull_request"};
    static constexpr const char* model_description = "Issue.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(Issue, id), VESK_GITHUB_F(Issue, node_id), VESK_GITHUB_F(Issue, number),
        VESK_GITHUB_F(Issue, state), VESK_GITHUB_F(Issue, title), VESK_GITHUB_F(Issue, locked),
        VESK_GITHUB_F(Issue, comments), VESK_GITHUB_F(Issue, created_at).required(),
        VESK_GITHUB_F(Issue, updated_at).required(), VESK_GITHUB_F(Issue, author_association),
        VESK_GITHUB_F(Issue, url), VESK_GITHUB_F(Issue, repository_url), VESK_GITHUB_F(Issue, labels_url),
        VESK_GITHUB_F(Issue, comments_url), VESK_GITHUB_F(Issue, events_url), VESK_GITHUB_F(Issue, html_url),
        VESK_GITHUB_F(Issue, labels), VESK_GITHUB_F(Issue, body), VESK_GITHUB_F(Issue, user),
        VESK_GITHUB_F(Issue, assignee), VESK_GITHUB_F(Issue, assignees), VESK_GITHUB_F(Issue, milestone),
        VESK_GITHUB_F(Issue, active_lock_reason), VESK_GITHUB_F(Issue, pull_request), VESK_GITHUB_F(Issue, closed_at),
        VESK_GITHUB_F(Issue, closed_by), VESK_GITHUB_F(Issue, state_reason), VESK_GITHUB_F(Issue, body_html),
        VESK_GITHUB_F(Issue, body_text), VESK_GITHUB_F(Issue, timeline_url),
        VESK_GITHUB_F(Issue, repository).default_value(nullptr), VESK_GITHUB_F(Issue, draft));
    static Issue from_dict(const Json& data);
};

#undef VESK_GITHUB_F

}  // namespace vesk_server_plugins::github::entities
