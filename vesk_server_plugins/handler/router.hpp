#pragma once
// A plug-in's route table: path -> method -> handler, both levels in order of first
// registration. Registering a method again on a path replaces its handler in place.
// Paths are kept exactly as given ("/a", "/a/", "a" and "/A" are four paths).
#include <concepts>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_server_plugins/handler/route_handler.hpp"

namespace vesk_server_plugins::handler {

enum class HttpMethod { GET = 1, POST = 2, PUT = 3, PATCH = 4, DELETE = 5, HEAD = 6, OPTIONS = 7 };

// "GET", "POST", ...
std::string_view method_name(HttpMethod method) noexcept;
// "HttpMethod.GET", as the method reads in log lines.
std::string to_string(HttpMethod method);

struct RouteEntry {
    HttpMethod method;
    std::string path;
    RouteHandlerPtr handler;
};

class Router {
public:
    // Applied to a handler, registers it for the path under each method in order and
    // gives the same handler back.
    class Registration {
    public:
        Registration(Router& router, std::string path, std::vector<HttpMethod> methods)
            : router_(&router), path_(std::move(path)), methods_(std::move(methods)) {}
        RouteHandlerPtr operator()(RouteHandlerPtr handler) const;

    private:
        Router* router_;
        std::string path_;
        std::vector<HttpMethod> methods_;
    };

    Router() = default;
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    void add_route(HttpMethod method, std::string path, RouteHandlerPtr handler);
    Registration route(std::string path, std::vector<HttpMethod> methods) { return {*this, std::move(path), std::move(methods)}; }
    // One method; a template so that route(path, {}) means the empty list.
    template <std::same_as<HttpMethod> M>
    Registration route(std::string path, M method) {
        return route(std::move(path), std::vector<HttpMethod>{method});
    }
    Registration get(std::string path) { return route(std::move(path), HttpMethod::GET); }
    Registration post(std::string path) { return route(std::move(path), HttpMethod::POST); }
    Registration put(std::string path) { return route(std::move(path), HttpMethod::PUT); }
    Registration patch(std::string path) { return route(std::move(path), HttpMethod::PATCH); }
    // DELETE ("delete" is a C++ keyword).
    Registration delete_(std::string path) { return route(std::move(path), HttpMethod::DELETE); }

    // A snapshot of (method, path, handler), grouped by path in order of each path's
    // first registration, the methods of a path in order of their first registration.
    std::vector<RouteEntry> get_routes() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::vector<std::pair<HttpMethod, RouteHandlerPtr>>>> routes_;
};

}  // namespace vesk_server_plugins::handler
