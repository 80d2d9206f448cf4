#include "vesk_server_plugins/github/gql/project.hpp"

#include "vesk_server_plugins/github/gql/fragments/base.hpp"
#include "vesk_server_plugins/github/gql/common.hpp"

namespace vesk_server_plugins::github::gql {

using fragments::is_empty_value;
using fragments::member;
using fragments::member_at;
using fragments::take;
using fragments::take_at;

Json GQLProjectBasic::mapping(Json data) {
    return fragments::object_of("id", take(data, "id"), "number", take(data, "number"), "title",
                                take(data, "title"), "url", take(data, "url"));
}

std::optional<GQLProjectBasic> GQLProjectBasic::from_dict(const Json& data) {
    return fragments::from_dict<GQLProjectBasic>(data);
}

Json map_field_values(Json& item_node, const char* record) {
    Json out = Json::array();
    Json values = take(item_node, "fieldValues");
    Json* nodes = fragments::connection_nodes(values);
    if (nodes == nullptr) return out;
    for (auto& node : *nodes) {
        if (is_empty_value(node)) continue;
        Json name = take_at(node, {"field", "name"});
        if (is_empty_value(name)) continue;
        if (node.contains("optionId")) {
            Json value = take(node, "name");
            out.push_back(fragments::object_of("name", std::move(name), "value", std::move(value), "field_type",
                                               GQLProjectItemFieldSingleSelectValue::FIELD_TYPE, "option_id",
                                               take(node, "optionId")));
        } else if (node.contains("text")) {
            out.push_back(fragments::object_of("name", std::move(name), "value", take(node, "text"), "field_type",
                                               GQLProjectItemFieldTextValue::FIELD_TYPE));
        } else if (node.contains("date")) {
            const auto date = fragments::read_date_time(node["date"], record, "field_values.date");
            out.push_back(fragments::object_of("name", std::move(name), "value", date ? Json(*date) : Json(nullptr),
                                               "field_type", GQLProjectItemFieldDateValue::FIELD_TYPE));
        } else if (node.contains("number")) {
            out.push_back(fragments::object_of("name", std::move(name), "value", take(node, "number"), "field_type",
                                               GQLProjectItemFieldNumberValue::FIELD_TYPE));
        }
    }
    return out;
}

Json GQLProjectItemBasic::mapping(Json data) {
    // The time stamps pass as GitHub sent them, "Z" read as +00:00 like every GitHub time.
    Json out = fragments::object_with_room(5);
    out["id"] = take(data, "id");
    out["type"] = take(data, "type");
    const auto created = fragments::read_date_time(member(data, "createdAt"), model_name, "created_at");
    const auto updated = fragments::read_date_time(member(data, "updatedAt"), model_name, "updated_at");
    out["created_at"] = created ? Json(*created) : Json(nullptr);
    out["updated_at"] = updated ? Json(*updated) : Json(nullptr);
    out["field_values"] = map_field_values(data, model_name);
    return out;
}

std::optional<GQLProjectItemBasic> GQLProjectItemBasic::from_dict(const Json& data) {
    return fragments::from_dict<GQLProjectItemBasic>(data);
}

std::string get_project_list_query(std::int64_t per_page, const std::optional<std::string>& cursor,
                                   std::optional<bool> from_last) {
    static const std::string kPlaceholder = "{page_query}";
    std::string document = GQL_PROJECT_LIST_QUERY;
    const auto at = document.find(kPlaceholder);
    document.replace(at, kPlaceholder.size(), construct_page_query(from_last.value_or(false), per_page, cursor));
    return document;
}

namespace {

// `key` when present, else `fallback` when present, else nothing (a present null stays).
const Json* present(const Json& node, const char* key, const char* fallback) {
    if (const auto it = node.find(key); it != node.end()) return &*it;
    if (const auto it = node.find(fallback); it != node.end()) return &*it;
    return nullptr;
}

std::string owner_of(const Json& node) {
    const Json& owner = member(node, "owner");
    if (owner.is_object() && owner.contains("login") && owner["login"].is_string()) return owner["login"];
    const Json* path = present(node, "resourcePath", "resource_path");
    if (path == nullptr || !path->is_string() || path->get_ref<const std::string&>().empty()) return "";
    // "/orgs/<org>/projects/<n>" splits into "", "orgs", "<org>", ...
    std::vector<std::string> parts;
    std::string part;
    for (const char ch : path->get_ref<const std::string&>()) {
        if (ch == '/') {
            parts.push_back(std::move(part));
            part.clear();
        } else {
            part.push_back(ch);
        }
    }
    parts.push_back(std::move(part));
    return parts.size() > 2 && parts[1] == "orgs" ? parts[2] : "";
}

}  // namespace

GQLProjectListResponse GQLProjectListResponse::from_dict(const Json& data, std::int64_t cursor_item_per_page) {
    GQLProjectListResponse out;
    const Json& projects = member_at(data, {"organization", "projectsV2"});
    if (!projects.is_object()) return out;
    auto& meta = out.meta;
    const Json& page_info = member(projects, "pageInfo");
    if (!page_info.is_null()) {
        const Json& start = member(page_info, "startCursor");
        const Json& end = member(page_info, "endCursor");
        if (start.is_string()) meta.backwards_cursor = start.get<std::string>();
        if (end.is_string()) meta.forwards_cursor = end.get<std::string>();
        meta.has_next = member(page_info, "hasNextPage").is_boolean() && page_info["hasNextPage"].get<bool>();
        meta.has_prev = member(page_info, "hasPreviousPage").is_boolean() && page_info["hasPreviousPage"].get<bool>();
        const Json& total = member(projects, "totalCount");
        meta.total = total.is_number_integer() ? total.get<std::int64_t>() : 0;
    }
    meta.total_page = http::GithubApiCursorMeta::page_count(meta.total, cursor_item_per_page);

    Json rows = Json::array();
    const Json& nodes = member(projects, "nodes");
    if (nodes.is_array()) {
        for (const auto& node : nodes) {
            if (is_empty_value(node)) continue;
            const Json* description = present(node, "shortDescription", "short_description");
            const Json* resource_path = present(node, "resourcePath", "resource_path");
            const Json& creator = member(node, "creator");
            Json row{{"number", member(node, "number")},
                     {"title", member(node, "title")},
                     {"description", description ? *description : Json(nullptr)},
                     {"resource_path", resource_path ? *resource_path : Json(nullptr)},
                     {"owner", owner_of(node)},
                     {"creator", is_empty_value(creator) ? Json(nullptr) : member(creator, "login")}};
            if (node.contains("closed")) row["closed"] = node["closed"];
            if (node.contains("public")) row["public"] = node["public"];
            rows.push_back(std::move(row));
        }
    }
    out.data = http::read_answer<GQLProjectListResponse>(Json{{"data", std::move(rows)}}).data;
    return out;
}

}  // namespace vesk_server_plugins::github::gql
