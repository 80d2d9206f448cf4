#include "vesk_server_plugins/github/gql/node_tape.hpp"

#include "vesk_server_plugins/github/gql/connection.hpp"
#include "vesk_server_plugins/github/gql/fragments/tape_dates.hpp"

namespace vesk_server_plugins::github::gql::node_tape {
namespace {

using Type = dom::element_type;
using vesk_core::Json;
using namespace vesk_core::helpers::tape;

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

// fragments::mapped_nodes read as records: each non-empty node, nothing when none is left.
template <class T, class Read>
std::optional<std::vector<T>> records_of_nodes(const Member& connection, Read read) {
    std::vector<T> out;
    if (const auto nodes = connection_nodes(connection)) {
        reserve(out, nodes->size());
        for (const dom::element node : *nodes) {
            if (!is_empty(node)) out.push_back(read(node));
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

std::optional<handler::model::DateTime> date_time(const Member& value) {
    if (!value) return std::nullopt;
    return fragments::gql_date_time(*value);
}

handler::model::DateTime required_date_time(const Member& value) {
    auto read = date_time(value);
    if (!read) leave_to_the_tree();
    return std::move(*read);
}

std::optional<dom::array> connection_nodes(const Member& connection) {
    const Member nodes = member_of(connection, "nodes");
    if (!is_type(nodes, Type::ARRAY)) return std::nullopt;
    const dom::array list = array_of(*nodes);
    if (list.size() == 0) return std::nullopt;
    return list;
}

http::GithubApiCursorMeta connection_meta(dom::element connection, std::int64_t per_page) {
    Json members = Json::object();
    for (const dom::key_value_pair member : object_of(connection)) {
        if (member.key != "nodes") members[std::string(member.key)] = vesk_core::helpers::json_of_element(member.value);
    }
    return cursor_meta_of(members, per_page);
}

Member repository_member(dom::element root, std::string_view name) {
    const auto [errors, data] = members_of<2>(root, {"errors", "data"});
    if (root.type() != dom::element_type::OBJECT || errors) leave_to_the_tree();
    const Member repository_node = member_of(data, "repository");
    if (!is_type(repository_node, dom::element_type::OBJECT)) leave_to_the_tree();
    return member_of(repository_node, name);
}

}  // namespace vesk_server_plugins::github::gql::node_tape

namespace vesk_server_plugins::github::gql {

std::optional<GQLProjectDetails> read_node_record(std::type_identity<GQLProjectDetails>,
                                                  const std::array<node_tape::Member, 2>& members) {
    using namespace node_tape;
    const auto& [items, projects] = members;
    auto item_records = records_of_nodes<GQLProjectItemBasic>(items, project_item);
    auto project_records = records_of_nodes<GQLProjectBasic>(projects, project);
    if (!item_records && !project_records) return std::nullopt;
    GQLProjectDetails out;
    if (item_records) out.project_items = std::move(*item_records);
    if (project_records) out.projects = std::move(*project_records);
    return out;
}

}  // namespace vesk_server_plugins::github::gql
