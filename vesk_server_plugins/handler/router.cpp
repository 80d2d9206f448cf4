#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::handler {

std::string_view method_name(HttpMethod method) noexcept {
    switch (method) {
        case HttpMethod::GET: return "GET";
        case HttpMethod::POST: return "POST";
        case HttpMethod::PUT: return "PUT";
        case HttpMethod::PATCH: return "PATCH";
        case HttpMethod::DELETE: return "DELETE";
        case HttpMethod::HEAD: return "HEAD";
        case HttpMethod::OPTIONS: return "OPTIONS";
    }
    return "GET";
}

std::string to_string(HttpMethod method) { return "HttpMethod." + std::string(method_name(method)); }

RouteHandlerPtr Router::Registration::operator()(RouteHandlerPtr handler) const {
    for (const auto method : methods_) router_->add_route(method, path_, handler);
    return handler;
}

void Router::add_route(HttpMethod method, std::string path, RouteHandlerPtr handler) {
    std::lock_guard lock(mutex_);
    auto entry = routes_.begin();
    while (entry != routes_.end() && entry->first != path) ++entry;
    if (entry == routes_.end()) {
        routes_.emplace_back(std::move(path), std::vector<std::pair<HttpMethod, RouteHandlerPtr>>{});
        entry = std::prev(routes_.end());
    }
    for (auto& [existing, current] : entry->second) {
        if (existing == method) {
            current = std::move(handler);
            return;
        }
    }
    entry->second.emplace_back(method, std::move(handler));
}

std::vector<RouteEntry> Router::get_routes() const {
    std::lock_guard lock(mutex_);
    std::vector<RouteEntry> out;
    for (const auto& [path, methods] : routes_) {
        for (const auto& [method, handler] : methods) out.push_back(RouteEntry{method, path, handler});
    }
    return out;
}

}  // namespace vesk_server_plugins::handler
