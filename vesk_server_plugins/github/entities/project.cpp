#include "vesk_server_plugins/github/entities/project.hpp"

#include <cctype>

#include "vesk_core/log/log.hpp"
#include "vesk_server_plugins/github/base/dates.hpp"
#include "vesk_server_plugins/github/gql/fragments/base.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"

namespace vesk_server_plugins::github::entities {

using gql::fragments::is_empty_value;
using gql::fragments::member;
using gql::fragments::member_at;

namespace {

// The member `key`, or `fallback` when the key is missing (a present null stays null).
Json member_or(const Json& data, const char* key, Json fallback) {
    if (data.is_object()) {
        if (const auto it = data.find(key); it != data.end()) return *it;
    }
    return fallback;
}

// Each node's `key` of a connection's "nodes"; a missing or null connection is empty.
Json names_of(const Json& connection, const char* key) {
    Json out = Json::array();
    const Json& nodes = member(connection, "nodes");
    if (!nodes.is_array()) return out;
    for (const auto& node : nodes) out.push_back(member(node, key));
    return out;
}

// The value as the log line writes it: a text bare, anything else as JSON.
std::string as_text(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

Json date_text(const std::optional<handler::model::DateTime>& value) {
    return value ? Json(value->to_string()) : Json(nullptr);
}

Json entry(const Json& name, Json value, const char* field_type) {
    return Json{{"name", name}, {"value", std::move(value)}, {"field_type", field_type}};
}

// The number of a dictionary-form entry, or nothing when it does not convert.
std::optional<Json> number_of(const Json& value) {
    if (value.is_null()) return Json(nullptr);
    if (value.is_number()) return Json(value.get<double>());
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    try {
        std::size_t used = 0;
        const double number = std::stod(text, &used);
        // Blanks around the number are allowed, anything else is not.
        while (used < text.size() && std::isspace(static_cast<unsigned char>(text[used]))) ++used;
        if (used != text.size()) return std::nullopt;
        return Json(number);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

Content Content::from_github(const Json& data) {
    if (is_empty_value(data)) return http::read_answer<Content>(Json{{"title", ""}});
    const Json& issue_state = member(data, "issueState");
    const Json& milestone = member(data, "milestone");
    const Json& repository = member(data, "repository");
    const bool issue_state_set = issue_state.is_string() && !issue_state.get_ref<const std::string&>().empty();
    return http::read_answer<Content>(Json{
        {"title", member_or(data, "title", "")},
        {"body", member_or(data, "body", "")},
        {"number", member(data, "number")},
        {"state", issue_state_set ? issue_state : member(data, "prState")},
        {"url", member(data, "url")},
        {"labels", names_of(member(data, "labels"), "name")},
        {"assignees", names_of(member(data, "assignees"), "login")},
        {"milestone", milestone.is_object() && !milestone.empty() ? member(milestone, "title") : Json(nullptr)},
        {"repository", repository.is_object() && !repository.empty() ? member(repository, "name") : Json(nullptr)},
    });
}

Content Content::from_dict(const Json& data) {
    const Json& labels = member(data, "labels");
    const Json& assignees = member(data, "assignees");
    return http::read_answer<Content>(Json{
        {"title", member_or(data, "title", "")},
        {"body", member_or(data, "body", "")},
        {"number", member(data, "number")},
        {"state", member(data, "state")},
        {"url", member(data, "url")},
        {"labels", labels.is_null() ? Json::array() : labels},
        {"assignees", assignees.is_null() ? Json::array() : assignees},
        {"milestone", member(data, "milestone")},
        {"repository", member(data, "repository")},
    });
}

ProjectItem ProjectItem::from_github(const Json& data) {
    Json title = "";
    Json status = "";
    Json values = Json::array();
    const Json& nodes = member_at(data, {"fieldValues", "nodes"});
    for (const auto& node : nodes.is_array() ? nodes : Json::array()) {
        if (is_empty_value(node)) continue;
        const Json& name = member_at(node, {"field", "name"});
        if (is_empty_value(name)) continue;
        if (name == "Title" && node.contains("text")) {
            title = node["text"];
        } else if (name == "Status" && node.contains("name")) {
            status = node["name"];
        }
        if (node.contains("optionId")) {
            Json value = entry(name, member(node, "name"), gql::GQLProjectItemFieldSingleSelectValue::FIELD_TYPE);
            value["option_id"] = node["optionId"];
            values.push_back(std::move(value));
        } else if (node.contains("text")) {
            values.push_back(entry(name, node["text"], gql::GQLProjectItemFieldTextValue::FIELD_TYPE));
        } else if (node.contains("date")) {
            const Json& date = node["date"];
            const bool filled = date.is_string() && !date.get_ref<const std::string&>().empty();
            values.push_back(entry(name, filled ? date_text(base::parse_date(date)) : Json(nullptr),
                                   gql::GQLProjectItemFieldDateValue::FIELD_TYPE));
        } else if (node.contains("number")) {
            values.push_back(entry(name, node["number"], gql::GQLProjectItemFieldNumberValue::FIELD_TYPE));
        }
    }
    Json content = handler::model::model_to_json(Content::from_github(member(data, "content")));
    return http::read_answer<ProjectItem>(Json{{"id", member_or(data, "id", "")},
                                               {"type", member_or(data, "type", "")},
                                               {"title", std::move(title)},
                                               {"status", std::move(status)},
                                               {"content", std::move(content)},
                                               {"field_values", std::move(values)},
                                               {"created_at", member_or(data, "createdAt", "")},
                                               {"updated_at", member_or(data, "updatedAt", "")}});
}

Json ProjectItem::model_dump() const { return handler::model::model_to_json(*this); }

ProjectItem ProjectItem::from_dict(const Json& data) {
    Json values = Json::array();
    const Json& entries = member(data, "field_values");
    for (const auto& item : entries.is_array() ? entries : Json::array()) {
        if (is_empty_value(item)) continue;
        const Json& name = member(item, "name");
        if (is_empty_value(name)) continue;
        const Json& field_type = member(item, "field_type");
        const Json& value = member(item, "value");
        if (field_type == gql::GQLProjectItemFieldSingleSelectValue::FIELD_TYPE) {
            Json out = entry(name, value, gql::GQLProjectItemFieldSingleSelectValue::FIELD_TYPE);
            out["option_id"] = member(item, "option_id");
            values.push_back(std::move(out));
        } else if (field_type == gql::GQLProjectItemFieldDateValue::FIELD_TYPE) {
            values.push_back(entry(name, is_empty_value(value) ? Json(nullptr) : date_text(base::parse_date(value)),
                                   gql::GQLProjectItemFieldDateValue::FIELD_TYPE));
        } else if (field_type == gql::GQLProjectItemFieldNumberValue::FIELD_TYPE) {
            const auto number = number_of(value);
            Json out = entry(name, number.value_or(nullptr), gql::GQLProjectItemFieldNumberValue::FIELD_TYPE);
            handler::model::ValidationContext context(Json::array());
            gql::GQLProjectItemFieldNumberValue checked{};
            if (!number || !handler::model::parse_model(out, checked, context) || context.has_errors()) {
                vesk_core::log::root().warn("Failed to convert number value for field: {}. Value: {}", as_text(name),
                                            as_text(value));
                continue;
            }
            values.push_back(std::move(out));
        } else if (field_type == gql::GQLProjectItemFieldTextValue::FIELD_TYPE) {
            values.push_back(entry(name, value, gql::GQLProjectItemFieldTextValue::FIELD_TYPE));
        } else {
            vesk_core::log::root().warn("Unsupported field type: {} for field: {}",
                                        field_type.is_null() ? std::string("None") : as_text(field_type),
                                        as_text(name));
        }
    }
    const Json& content = member(data, "content");
    return http::read_answer<ProjectItem>(Json{{"id", member_or(data, "id", "")},
                                               {"type", member_or(data, "type", "")},
                                               {"title", member_or(data, "title", "")},
                                               {"status", member_or(data, "status", "")},
                                               {"content", handler::model::model_to_json(Content::from_dict(content))},
                                               {"field_values", std::move(values)},
                                               {"created_at", member_or(data, "created_at", "")},
                                               {"updated_at", member_or(data, "updated_at", "")}});
}

Project Project::from_dict(const Json& data) { return http::read_answer<Project>(data); }

}  // namespace vesk_server_plugins::github::entities
