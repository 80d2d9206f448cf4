// The mappings of the issue and pull-request fragments, short and full, and of the
// number-and-project-details twins.
#include "vesk_server_plugins/github/gql/fragments/issue.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue_project_details.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue_simple.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request_simple.hpp"

namespace vesk_server_plugins::github::gql::fragments {

using handler::model::model_table;

void put_parent(Json& out, Json& data) {
    Json parent = take(data, "parent");
    const bool has_parent = !is_empty_value(parent);
    out["parent_url"] = has_parent ? take(parent, "url") : Json(nullptr);
    out["parent_number"] = has_parent ? take(parent, "number") : Json(nullptr);
}

Json assignee_logins(Json connection) {
    Json out = Json::array();
    if (Json* nodes = connection_nodes(connection)) {
        for (auto& node : *nodes) {
            Json login = take(node, "login");
            if (!is_empty_value(login)) out.push_back(std::move(login));
        }
    }
    return out;
}

Json author_login(Json& data) {
    Json login = take_at(data, {"author", "login"});
    return login.is_string() && !login.get_ref<const std::string&>().empty() ? login : Json(nullptr);
}

Json GQLIssueSimple::mapping(Json data) {
    Json out = object_with_room(5);
    out["id"] = take(data, "id");
    out["title"] = take(data, "title");
    put_parent(out, data);
    out["project_details"] = GQLProjectDetails::mapping(std::move(data));
    return out;
}

Json GQLPullRequestSimple::mapping(Json data) {
    Json out = object_with_room(model_table<GQLPullRequestSimple>().ops.size());
    for (const auto& [key, field] : {std::pair{"body", "body"}, std::pair{"bodyHTML", "body_html"},
                                     std::pair{"bodyText", "body_text"}, std::pair{"closed", "closed"},
                                     std::pair{"isDraft", "draft"}, std::pair{"number", "number"},
                                     std::pair{"title", "title"}, std::pair{"url", "url"},
                                     std::pair{"state", "state"}}) {
        out[field] = take(data, key);
    }
    put_date_time(out, data, "closedAt", "closed_at", model_name);
    put_date_time(out, data, "createdAt", "created_at", model_name);
    put_date_time(out, data, "updatedAt", "updated_at", model_name);
    put_date_time(out, data, "mergedAt", "merged_at", model_name);
    if (Json author = author_login(data); !author.is_null()) out["author"] = std::move(author);
    // No assignees and no labels are null, not empty lists.
    if (Json logins = assignee_logins(take(data, "assignees")); !logins.empty()) out["assignees"] = std::move(logins);
    if (Json labels = mapped_nodes<GQLLabel>(take(data, "labels")); !labels.is_null()) out["labels"] = std::move(labels);
    if (Json details = GQLProjectDetails::mapping(std::move(data)); !details.is_null()) {
        out["project_details"] = std::move(details);
    }
    return out;
}

Json GQLIssue::mapping(Json data) {
    Json out = object_with_room(model_table<GQLIssue>().ops.size());
    out["id"] = take(data, "id");
    // An issue without assignees has an empty list, never null.
    out["assignees"] = assignee_logins(take(data, "assignees"));
    out["number"] = take(data, "number");
    out["body"] = take(data, "body");
    out["state"] = take(data, "state");
    out["title"] = take(data, "title");
    out["url"] = take(data, "url");
    put_parent(out, data);
    out["comments"] = take_at(data, {"comments", "totalCount"});
    put_date_time(out, data, "closedAt", "closed_at", model_name);
    put_date_time(out, data, "createdAt", "created_at", model_name);
    put_date_time(out, data, "updatedAt", "updated_at", model_name);
    if (Json author = author_login(data); !author.is_null()) out["author"] = std::move(author);
    if (Json labels = mapped_nodes<GQLLabel>(take(data, "labels")); !labels.is_null()) out["labels"] = std::move(labels);
    if (Json milestone = mapped<GQLMilestone>(take(data, "milestone")); !milestone.is_null()) {
        out["milestone"] = std::move(milestone);
    }
    if (Json closed_by = mapped_nodes<GQLPullRequestSimple>(take(data, "closedByPullRequestsReferences"));
        !closed_by.is_null()) {
        out["closed_by"] = std::move(closed_by);
    }
    Json repository_node = take(data, "repository");
    if (Json details = GQLProjectDetails::mapping(std::move(data)); !details.is_null()) {
        out["project_details"] = std::move(details);
    }
    if (Json repository = mapped<GQLRepository>(std::move(repository_node)); !repository.is_null()) {
        out["repository"] = std::move(repository);
    }
    return out;
}

Json GQLPullRequest::mapping(Json data) {
    // The members the short form does not read, taken before it takes the rest and mapped
    // after it, in the order a refusal names them.
    Json closing = take(data, "closingIssuesReferences");
    Json repository_node = take(data, "repository");
    Json comments = take_at(data, {"comments", "totalCount"});
    Json out = GQLPullRequestSimple::mapping(std::move(data));
    if (Json issues = mapped_nodes<GQLIssueSimple>(std::move(closing)); !issues.is_null()) {
        out["closing_issues_references"] = std::move(issues);
    }
    if (Json repository = mapped<GQLRepository>(std::move(repository_node)); !repository.is_null()) {
        out["repository"] = std::move(repository);
    }
    out["comments"] = std::move(comments);
    return out;
}

Json map_number_and_project_details(Json data) {
    Json number = take(data, "number");
    return object_of("number", std::move(number), "project_details", GQLProjectDetails::mapping(std::move(data)));
}

}  // namespace vesk_server_plugins::github::gql::fragments
