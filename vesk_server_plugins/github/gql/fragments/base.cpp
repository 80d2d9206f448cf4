#include "vesk_server_plugins/github/gql/fragments/base.hpp"

#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace vesk_server_plugins::github::gql::fragments {

Json object_with_room(std::size_t members) {
    Json out = Json::object();
    out.get_ref<Json::object_t&>().reserve(members);
    return out;
}

bool is_empty_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return true;
        case Json::value_t::boolean: return !value.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return value.get<double>() == 0;
        case Json::value_t::string: return value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object: return value.empty();
        default: return false;
    }
}

const Json& member(const Json& node, std::string_view key) {
    static const Json kNull = nullptr;
    if (!node.is_object()) return kNull;
    const auto it = node.find(std::string(key));
    return it == node.end() ? kNull : *it;
}

Json take(Json& node, std::string_view key) {
    if (!node.is_object()) return nullptr;
    const auto it = node.find(key);
    return it == node.end() ? Json(nullptr) : Json(std::move(*it));
}

Json take_at(Json& node, std::initializer_list<std::string_view> keys) {
    Json* at = &node;
    for (const auto key : keys) {
        if (!at->is_object()) return nullptr;
        const auto it = at->find(key);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return std::move(*at);
}

const Json& member_at(const Json& node, std::initializer_list<std::string_view> keys) {
    const Json* at = &node;
    for (const auto key : keys) at = &member(*at, key);
    return *at;
}

std::string with_utc_offsets(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 5);
    for (const char ch : text) {
        if (ch == 'Z') {
            out += "+00:00";
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

std::optional<std::string> read_date_time(const Json& value, std::string_view record, std::string_view field) {
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return std::nullopt;
    if (!value.is_string()) throw http::GithubAnswerError(record, field, "Input should be a valid datetime");
    const std::string text = with_utc_offsets(value.get_ref<const std::string&>());
    const auto parsed = handler::model::DateTime::parse_iso8601(text);
    if (!parsed) throw http::GithubAnswerError(record, field, "Invalid isoformat string: '" + text + "'");
    return parsed->to_string();
}

void put_date_time(Json& out, const Json& node, const char* key, const char* field, std::string_view record) {
    if (auto text = read_date_time(member(node, key), record, field)) out[field] = std::move(*text);
}

const Json* connection_nodes(const Json& connection) {
    const Json& nodes = member(connection, "nodes");
    return nodes.is_array() && !nodes.empty() ? &nodes : nullptr;
}

Json* connection_nodes(Json& connection) {
    return const_cast<Json*>(connection_nodes(static_cast<const Json&>(connection)));
}

}  // namespace vesk_server_plugins::github::gql::fragments
