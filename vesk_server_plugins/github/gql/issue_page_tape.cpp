#include "vesk_server_plugins/github/gql/issue_page_tape.hpp"

#include <array>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "vesk_core/helpers/json_tape.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/gql/connection.hpp"
#include "vesk_server_plugins/github/gql/fragments/base.hpp"
#include "vesk_server_plugins/github/gql/fragments/tape_dates.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"

namespace vesk_server_plugins::github::gql {
namespace {

namespace dom = simdjson::dom;
using Type = dom::element_type;
using fragments::GQLIssue;
using fragments::GQLLabel;
using fragments::GQLMilestone;
using fragments::GQLPullRequestSimple;
using fragments::GQLRepository;
using handler::model::DateTime;
using vesk_core::Json;

// A member as the tree road finds it: nothing when it is missing or its node is no
// object, else the value of the key's last occurrence (a repeated key's last value wins).
using Member = vesk_core::helpers::TapeMember;
using namespace vesk_core::helpers::tape;

// Each member's key is tried first against the key after the last one found: with the
// keys listed in the order the query asks for them, which is the order GitHub answers in,
// every member matches at its first try.
template <std::size_t N>
std::array<Member, N> members_of(const Member& node, const std::array<std::string_view, N>& keys) {
    std::array<Member, N> out;
    if (!is_type(node, Type::OBJECT)) return out;
    std::size_t next = 0;
    for (const dom::key_value_pair member : object_of(*node)) {
        for (std::size_t tried = 0, i = next; tried < N; ++tried, i = (i + 1) % N) {
            if (member.key == keys[i]) {
                out[i] = member.value;
                next = (i + 1) % N;
                break;
            }
        }
    }
    return out;
}

// fragments::read_date_time and then the model layer's reading of the text it gives.
std::optional<DateTime> date_time(const Member& value) {
    if (!value) return std::nullopt;
    return fragments::gql_date_time(*value);
}

DateTime required_date_time(const Member& value) {
    auto read = date_time(value);
    if (!read) leave_to_the_tree();
    return std::move(*read);
}

// fragments::connection_nodes: the non-empty "nodes" list of a connection.
std::optional<dom::array> connection_nodes(const Member& connection) {
    const Member nodes = member_of(connection, "nodes");
    if (!is_type(nodes, Type::ARRAY)) return std::nullopt;
    const dom::array list = array_of(*nodes);
    if (list.size() == 0) return std::nullopt;
    return list;
}

// fragments::mapped_nodes read as records: each non-empty node, nothing when none is left.
template <class T, class Read>
std::optional<std::vector<T>> records_of_nodes(const Member& connection, Read read) {
    std::vector<T> out;
    if (const auto nodes = connection_nodes(connection)) {
        out.reserve(nodes->size());
        for (const dom::element node : *nodes) {
            if (!is_empty(node)) out.push_back(read(node));
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// A record the page rarely holds, read by its own mapping from the Json of its node.
template <class T>
T record_by_mapping(dom::element node) {
    try {
        return http::read_answer<T>(T::mapping(vesk_core::helpers::json_of_element(node)));
    } catch (const std::exception&) {
        leave_to_the_tree();
    }
}

// fragments::assignee_logins.
std::vector<std::string> logins(const Member& connection) {
    std::vector<std::string> out;
    if (const auto nodes = connection_nodes(connection)) {
        out.reserve(nodes->size());
        for (const dom::element node : *nodes) {
            const Member login = member_of(node, "login");
            if (!is_empty(login)) out.push_back(text(login));
        }
    }
    return out;
}

// fragments::author_login.
std::optional<std::string> author_login(const Member& author) {
    const Member login = member_of(author, "login");
    if (!is_type(login, Type::STRING) || login->get_string().value_unsafe().empty()) return std::nullopt;
    return text(login);
}

GQLLabel label(dom::element node) {
    const auto [id, name, color, description, is_default] =
        members_of<5>(node, {"id", "name", "color", "description", "isDefault"});
    GQLLabel out;
    out.id = text(id);
    out.name = text(name);
    out.color = text(color);
    out.description = optional_text(description);
    out.is_default = is_default ? boolean(is_default) : false;
    return out;
}

GQLRepository repository(dom::element node) {
    const auto [name, owner] = members_of<2>(node, {"name", "owner"});
    GQLRepository out;
    out.name = text(name);
    out.owner = text(member_of(owner, "login"));
    return out;
}

GQLProjectBasic project(dom::element node) {
    const auto [id, number, title, url] = members_of<4>(node, {"id", "number", "title", "url"});
    GQLProjectBasic out;
    out.id = text(id);
    out.number = integer(number);
    out.title = text(title);
    out.url = text(url);
    return out;
}

// map_field_values: a node's kind is the first of its members "optionId", "text", "date"
// and "number" it has; nodes without a field name or of no kind are skipped. Each kind's
// tag admits that kind alone, so the record is the kind the mapping names.
std::vector<ProjectItemFieldValue> field_values(const Member& connection) {
    std::vector<ProjectItemFieldValue> out;
    const auto nodes = connection_nodes(connection);
    if (!nodes) return out;
    for (const dom::element node : *nodes) {
        const auto [field, option_id, name, text_value, date, number] =
            members_of<6>(node, {"field", "optionId", "name", "text", "date", "number"});
        const Member field_name = member_of(field, "name");
        if (is_empty(field_name)) continue;
        if (option_id) {
            GQLProjectItemFieldSingleSelectValue value;
            value.name = text(field_name);
            value.value = optional_text(name);
            value.option_id = text(option_id);
            out.emplace_back(std::move(value));
        } else if (text_value) {
            GQLProjectItemFieldTextValue value;
            value.name = text(field_name);
            value.value = optional_text(text_value);
            out.emplace_back(std::move(value));
        } else if (date) {
            GQLProjectItemFieldDateValue value;
            value.name = text(field_name);
            value.value = date_time(date);
            out.emplace_back(std::move(value));
        } else if (number) {
            GQLProjectItemFieldNumberValue value;
            value.name = text(field_name);
            value.value = optional_number(number);
            out.emplace_back(std::move(value));
        }
    }
    return out;
}

GQLProjectItemBasic project_item(dom::element node) {
    const auto [id, type, created_at, updated_at, values] =
        members_of<5>(node, {"id", "type", "createdAt", "updatedAt", "fieldValues"});
    GQLProjectItemBasic out;
    out.id = text(id);
    out.type = text(type);
    out.created_at = required_date_time(created_at);
    out.updated_at = required_date_time(updated_at);
    out.field_values = field_values(values);
    return out;
}

// GQLProjectDetails::mapping of the node's two connections: nothing when neither has a
// non-empty node.
std::optional<GQLProjectDetails> project_details(const Member& items, const Member& projects) {
    auto item_records = records_of_nodes<GQLProjectItemBasic>(items, project_item);
    auto project_records = records_of_nodes<GQLProjectBasic>(projects, project);
    if (!item_records && !project_records) return std::nullopt;
    GQLProjectDetails out;
    if (item_records) out.project_items = std::move(*item_records);
    if (project_records) out.projects = std::move(*project_records);
    return out;
}

// GQLIssue::mapping and the record's validation in one reading of the node.
GQLIssue issue(dom::element node) {
    // The order of ISSUE_FRAGMENT.
    enum Key {
        ID, NUMBER, URL, ASSIGNEES, BODY, STATE, CLOSED_AT, PARENT, AUTHOR, CREATED_AT, UPDATED_AT, TITLE,
        COMMENTS, LABELS, CLOSED_BY, MILESTONE, PROJECT_ITEMS, PROJECTS, REPOSITORY, KEYS
    };
    const auto members = members_of<KEYS>(
        node, {"id", "number", "url", "assignees", "body", "state", "closedAt", "parent", "author", "createdAt",
               "updatedAt", "title", "comments", "labels", "closedByPullRequestsReferences", "milestone",
               "projectItems", "projectsV2", "repository"});
    GQLIssue out;
    out.id = text(members[ID]);
    out.assignees = logins(members[ASSIGNEES]);
    out.number = integer(members[NUMBER]);
    out.body = text(members[BODY]);
    out.state = text(members[STATE]);
    out.title = text(members[TITLE]);
    out.url = text(members[URL]);
    if (!is_empty(members[PARENT])) {
        const auto [url, number] = members_of<2>(members[PARENT], {"url", "number"});
        out.parent_url = optional_text(url);
        out.parent_number = optional_integer(number);
    }
    out.comments = integer(member_of(members[COMMENTS], "totalCount"));
    out.closed_at = date_time(members[CLOSED_AT]);
    out.created_at = required_date_time(members[CREATED_AT]);
    out.updated_at = required_date_time(members[UPDATED_AT]);
    out.author = author_login(members[AUTHOR]);
    out.labels = records_of_nodes<GQLLabel>(members[LABELS], label);
    if (!is_empty(members[MILESTONE])) out.milestone = record_by_mapping<GQLMilestone>(*members[MILESTONE]);
    out.closed_by =
        records_of_nodes<GQLPullRequestSimple>(members[CLOSED_BY], record_by_mapping<GQLPullRequestSimple>);
    out.project_details = project_details(members[PROJECT_ITEMS], members[PROJECTS]);
    if (!is_empty(members[REPOSITORY])) out.repository = repository(*members[REPOSITORY]);
    return out;
}

IssuePage page_of(dom::element root, std::int64_t per_page) {
    const auto [errors, data] = members_of<2>(root, {"errors", "data"});
    if (root.type() != Type::OBJECT || errors) leave_to_the_tree();
    const Member repository_node = member_of(data, "repository");
    const Member issues = member_of(repository_node, "issues");
    if (!is_type(repository_node, Type::OBJECT) || !is_type(issues, Type::OBJECT)) leave_to_the_tree();
    IssuePage page;
    if (const Member nodes = member_of(issues, "nodes"); is_type(nodes, Type::ARRAY)) {
        const dom::array list = array_of(*nodes);
        page.issues.reserve(list.size());
        for (const dom::element node : list) {
            page.issues.push_back(is_empty(node) ? std::nullopt : std::optional<GQLIssue>(issue(node)));
        }
    }
    // The connection's other members are few: the tree road reads them.
    Json connection = Json::object();
    for (const dom::key_value_pair member : object_of(*issues)) {
        if (member.key != "nodes") connection[std::string(member.key)] = vesk_core::helpers::json_of_element(member.value);
    }
    page.meta = cursor_meta_of(connection, per_page);
    return page;
}

}  // namespace

std::optional<IssuePage> read_issue_page(const vesk_core::http_client::HttpResponse& response,
                                         std::int64_t per_page) {
    if (response.status == 204) return std::nullopt;
    std::optional<IssuePage> page;
    vesk_core::helpers::read_tape(response.body, [&](dom::element root) { page = page_of(root, per_page); });
    return page;
}

}  // namespace vesk_server_plugins::github::gql
