// The mappings of the issue and pull-request fragments, short and full, and of the
// number-and-project-details twins.
#include "vesk_server_plugins/github/gql/fragments/issue.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue_project_details.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue_simple.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request_simple.hpp"

namespace vesk_server_plugins::github::gql::fragments {

using handler::model::model_table;

void put_parent(Json& out, const Json& data) {
    const Json& parent = member(data, "parent");
    const bool has_parent = !is_empty_value(parent);
    out["parent_url"] = has_parent ? member(parent, "url") : Json(nullptr);
    out["parent_number"] = has_parent ? member(parent, "number") : Json(nullptr);
}

Json assignee_logins(const Json& connection) {
    Json out = Json::array();
    if (const Json* nodes = connection_nodes(connection)) {
        for (const auto& node : *nodes) {
            const Json& login = member(node, "login");
            if (!is_empty_value(login)) out.push_back(login);
        }
    }
    return out;
}

Json author_login(const Json& data) {
    const Json& login = member_at(data, {"author", "login"});
    return login.is_string() && !login.get_ref<const std::string&>().empty() ? login : Json(nullptr);
}

Json GQLIssueSimple::mapping(const Json& data) {
    Json out{{"id", member(data, "id")}, {"title", member(data, "title")}};
    put_parent(out, data);
    out["project_details"] = GQLProjectDetails::mapping(data);
    return out;
}

Json GQLPullRequestSimple::mapping(const Json& data) {
    Json out = object_with_room(model_table<GQLPullRequestSimple>().ops.size());
    for (const auto& [key, field] : {std::pair{"body", "body"}, std::pair{"bodyHTML", "body_html"},
                                     std::pair{"bodyText", "body_text"}, std::pair{"closed", "closed"},
                                     std::pair{"isDraft", "draft"}, std::pair{"number", "number"},
                                     std::pair{"title", "title"}, std::pair{"url", "url"},
                                     std::pair{"state", "state"}}) {
        out[field] = member(data, key);
    }
    put_date_time(out, data, "closedAt", "closed_at", model_name);
    put_date_time(out, data, "createdAt", "created_at", model_name);
    put_date_time(out, data, "updatedAt", "updated_at", model_name);
    put_date_time(out, data, "mergedAt", "merged_at", model_name);
    if (Json author = author_login(data); !author.is_null()) out["author"] = std::move(author);
    // No assignees and no labels are null, not empty lists.
    if (Json logins = assignee_logins(member(data, "assignees")); !logins.empty()) out["assignees"] = std::move(logins);
    if (Json labels = mapped_nodes<GQLLabel>(member(data, "labels")); !labels.is_null()) out["labels"] = std::move(labels);
    if (Json details = GQLProjectDetails::mapping(data); !details.is_null()) out["project_details"] = std::move(details);
    return out;
}

Json GQLIssue::mapping(const Json& data) {
    Json out = object_with_room(model_table<GQLIssue>().ops.size());
    out["id"] = member(data, "id");
    // An issue without assignees has an empty list, never null.
    out["assignees"] = assignee_logins(member(data, "assignees"));
    out["number"] = member(data, "number");
    out["body"] = member(data, "body");
    out["state"] = member(data, "state");
    out["title"] = member(data, "title");
    out["url"] = member(data, "url");
    put_parent(out, data);
    out["comments"] = member_at(data, {"comments", "totalCount"});
    put_date_time(out, data, "closedAt", "closed_at", model_name);
    put_date_time(out, data, "createdAt", "created_at", model_name);
    put_date_time(out, data, "updatedAt", "updated_at", model_name);
    if (Json author = author_login(data); !author.is_null()) out["author"] = std::move(author);
    if (Json labels = mapped_nodes<GQLLabel>(member(data, "labels")); !labels.is_null()) out["labels"] = std::move(labels);
    if (Json milestone = mapped<GQLMilestone>(member(data, "milestone")); !milestone.is_null()) {
        out["milestone"] = std::move(milestone);
    }
    if (Json closed_by = mapped_nodes<GQLPullRequestSimple>(member(data, "closedByPullRequestsReferences"));
        !closed_by.is_null()) {
        out["closed_by"] = std::move(closed_by);
    }
    if (Json details = GQLProjectDetails::mapping(data); !details.is_null()) out["project_details"] = std::move(details);
    if (Json repository = mapped<GQLRepository>(member(data, "repository")); !repository.is_null()) {
        out["repository"] = std::move(repository);
    }
    return out;
}

Json GQLPullRequest::mapping(const Json& data) {
    Json out = GQLPullRequestSimple::mapping(data);
    if (Json issues = mapped_nodes<GQLIssueSimple>(member(data, "closingIssuesReferences")); !issues.is_null()) {
        out["closing_issues_references"] = std::move(issues);
    }
    if (Json repository = mapped<GQLRepository>(member(data, "repository")); !repository.is_null()) {
        out["repository"] = std::move(repository);
    }
    out["comments"] = member_at(data, {"comments", "totalCount"});
    return out;
}

Json map_number_and_project_details(const Json& data) {
    return Json{{"number", member(data, "number")}, {"project_details", GQLProjectDetails::mapping(data)}};
}

}  // namespace vesk_server_plugins::github::gql::fragments
