#include "vesk_server_plugins/github/gql/project_details.hpp"

#include "vesk_server_plugins/github/gql/fragments/base.hpp"

namespace vesk_server_plugins::github::gql {

namespace {
template <class T>
Json mapped_list(Json connection) {
    Json list = fragments::mapped_nodes<T>(std::move(connection));
    return list.is_null() ? Json::array() : list;
}
}  // namespace

Json GQLProjectDetails::mapping(Json data) {
    if (fragments::is_empty_value(data)) return nullptr;
    Json items = mapped_list<GQLProjectItemBasic>(fragments::take(data, node_members[0]));
    Json projects = mapped_list<GQLProjectBasic>(fragments::take(data, node_members[1]));
    if (items.empty() && projects.empty()) return nullptr;
    return fragments::object_of("project_items", std::move(items), "projects", std::move(projects));
}

std::optional<GQLProjectDetails> GQLProjectDetails::from_dict(const Json& data) {
    Json mapped = mapping(data);
    if (mapped.is_null()) return std::nullopt;
    return http::read_answer<GQLProjectDetails>(std::move(mapped));
}

}  // namespace vesk_server_plugins::github::gql
