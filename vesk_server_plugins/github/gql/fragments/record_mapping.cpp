#include "vesk_server_plugins/github/gql/fragments/record_mapping.hpp"

namespace vesk_server_plugins::github::gql::fragments {

Json* find_at(Json& node, std::string_view path) {
    Json* at = &node;
    while (!path.empty()) {
        const std::size_t dot = path.find('.');
        const std::string_view key = path.substr(0, dot);
        if (!at->is_object()) return nullptr;
        const auto it = at->find(key);
        if (it == at->end()) return nullptr;
        at = &*it;
        path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    }
    return at;
}

}  // namespace vesk_server_plugins::github::gql::fragments
