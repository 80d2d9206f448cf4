/*
 * Matches a method and path to a registered handler through snapshots that are not changed once
 * published. Adding checks a whole batch, copies the current snapshot under the write mutex, edits
 * the copy and stores it; matching loads the snapshot current at that moment and works on it
 * alone. Literal paths are found by hash and tried first, then templates in order of first
 * addition. The lookups hold indexes into the route list, not pointers, so they stay valid in a
 * copy.
 */
#include "vesk_core/http/endpoint_table.hpp"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "vesk_core/http/ascii.hpp"

namespace vesk_core::http {
// Named rather than anonymous: the table's snapshot, which has external linkage, holds
// these types.
namespace table_detail {

constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"};

struct Segment {
    std::string text;  // the literal, or the parameter's name
    bool is_param = false;
};

struct MethodHandler {
    std::string method;
    std::shared_ptr<const Handler> handler;
    std::shared_ptr<const HeadGuard> head_guard;
    std::shared_ptr<const RefusalForm> refusal_form;
};

struct Route {
    std::string path_template;
    std::vector<Segment> segments;
    bool literal = true;
    std::vector<MethodHandler> methods;  // in order of first addition

    // Compares the name exactly, case included, against the upper-case names that add_all stores.
    // The pointer leads into this route's own vector, so it is good only while the snapshot is
    // held.
    const MethodHandler* find(std::string_view method) const {
        for (const auto& m : methods) {
            if (m.method == method) return &m;
        }
        return nullptr;
    }
};

// Splits "/a/b" into "a", "b"; the leading '/' is required and not a segment.
template <class Fn>
void for_each_segment(std::string_view path, Fn&& fn) {
    // The path must not be empty, which both callers check first. "/" yields one empty segment and
    // "/a/" yields "a" and "", so a trailing slash makes a different path.
    std::size_t start = 1;
    for (;;) {
        const auto slash = path.find('/', start);
        fn(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return;
        start = slash + 1;
    }
}

bool is_identifier(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!alpha && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

std::vector<Segment> parse_template(std::string_view path_template, bool& literal) {
    if (path_template.empty() || path_template.front() != '/') {
        throw std::invalid_argument("Path template must start with '/': " + std::string(path_template));
    }
    std::vector<Segment> segments;
    literal = true;
    for_each_segment(path_template, [&](std::string_view segment) {
        // "{id}" becomes the parameter id, while "{}" gets here with an empty name and is refused.
        // The size test comes first because front() and back() need a non-empty segment.
        if (segment.size() >= 2 && segment.front() == '{' && segment.back() == '}') {
            const auto name = segment.substr(1, segment.size() - 2);
            if (!is_identifier(name)) {
                throw std::invalid_argument("Invalid path parameter in template: " + std::string(path_template));
            }
            segments.push_back({std::string(name), true});
            literal = false;
        } else if (segment.find_first_of("{}") != std::string_view::npos) {
            throw std::invalid_argument("A path parameter must fill a whole segment: " + std::string(path_template));
        } else {
            segments.push_back({std::string(segment), false});
        }
    });
    return segments;
}

// After a failed match, params may still hold values from the segments that did fit, so the list
// is of use only when this returns true.
bool match_template(const Route& route, std::string_view path, NameValueList& params) {
    std::size_t index = 0;
    bool ok = true;
    for_each_segment(path, [&](std::string_view segment) {
        // for_each_segment cannot be stopped early; after a mismatch the remaining segments are
        // just passed over.
        if (!ok) return;
        if (index >= route.segments.size()) {
            ok = false;
            return;
        }
        const Segment& expected = route.segments[index++];
        if (expected.is_param) {
            // A parameter needs at least one character: "/users/" does not match "/users/{id}".
            if (segment.empty()) ok = false;
            else params.emplace_back(expected.text, std::string(segment));
        } else if (expected.text != segment) {
            ok = false;
        }
    });
    // Catches a path shorter than the template: "/a" against "/a/{id}" ends with index 1 of 2.
    return ok && index == route.segments.size();
}

std::string allowed_of(const Route& route) {
    std::string allowed;
    bool has_get = false;
    bool has_head = false;
    for (const auto& m : route.methods) {
        if (!allowed.empty()) allowed += ", ";
        allowed += m.method;
        has_get = has_get || m.method == "GET";
        has_head = has_head || m.method == "HEAD";
    }
    // match() answers HEAD with the GET handler when the route has no HEAD of its own, so the list
    // names it too: GET and POST give "GET, POST, HEAD".
    if (has_get && !has_head) allowed += ", HEAD";
    return allowed;
}

// Lets the literal-path map be searched with a string_view, without a copy per request.
struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

}  // namespace table_detail

using namespace table_detail;

struct EndpointTable::Snapshot {
    std::vector<Route> routes;  // in order of first addition
    std::unordered_map<std::string, std::size_t, PathHash, std::equal_to<>> by_path;  // literal paths
    std::vector<std::size_t> templated;                    // template routes, in order
    std::vector<EndpointInfo> order;
};

// Starting from an empty snapshot means readers never load a null pointer.
EndpointTable::EndpointTable() : current_(std::make_shared<const Snapshot>()) {}

void EndpointTable::add(std::string_view method_name, std::string_view path_template, Handler handler,
                        HeadGuard head_guard, RefusalForm refusal_form) {
    std::vector<NewEndpoint> one;
    one.push_back({std::string(method_name), std::string(path_template), std::move(handler), std::move(head_guard),
                   std::move(refusal_form)});
    add_all(std::move(one));
}

void EndpointTable::add_all(std::vector<NewEndpoint> endpoints) {
    struct Prepared {
        std::string method;
        std::string path_template;
        std::vector<Segment> segments;
        bool literal = true;
        std::shared_ptr<const Handler> handler;
        std::shared_ptr<const HeadGuard> head_guard;
        std::shared_ptr<const RefusalForm> refusal_form;
    };
    // Everything is checked before the table is touched, so a bad entry adds nothing.
    std::vector<Prepared> prepared;
    prepared.reserve(endpoints.size());
    for (auto& endpoint : endpoints) {
        Prepared entry;
        // Registration accepts "get" as well as "GET"; the stored name is upper case either way.
        entry.method = ascii_upper(endpoint.method);
        bool known = false;
        for (const auto m : kMethods) known = known || m == entry.method;
        if (!known) throw std::invalid_argument("Unsupported HTTP method: " + endpoint.method);
        if (!endpoint.handler) throw std::invalid_argument("Endpoint handler is empty: " + endpoint.path_template);
        entry.segments = parse_template(endpoint.path_template, entry.literal);
        entry.path_template = std::move(endpoint.path_template);
        entry.handler = std::make_shared<const Handler>(std::move(endpoint.handler));
        // The pointer stays null when no guard was given, so testing the pointer tells whether
        // there is one.
        if (endpoint.head_guard) entry.head_guard = std::make_shared<const HeadGuard>(std::move(endpoint.head_guard));
        if (endpoint.refusal_form) {
            entry.refusal_form = std::make_shared<const RefusalForm>(std::move(endpoint.refusal_form));
        }
        prepared.push_back(std::move(entry));
    }
    if (prepared.empty()) return;

    // One copy of the snapshot for the whole batch: a plug-in's loaded tools arrive as
    // hundreds of endpoints at once, and a copy per endpoint made that quadratic.
    std::lock_guard lock(write_mutex_);
    // The load must happen under the mutex: two writers copying the same snapshot would each store
    // their own version, and the later store would drop the other's endpoints. The copy shares the
    // handlers through their pointers.
    auto next = std::make_shared<Snapshot>(*current_.load());
    std::unordered_map<std::string, std::size_t, PathHash, std::equal_to<>> by_template;
    by_template.reserve(next->routes.size() + prepared.size());
    for (std::size_t i = 0; i < next->routes.size(); ++i) by_template[next->routes[i].path_template] = i;
    for (auto& entry : prepared) {
        // The size before the push is the index the new route will get. A template already in the
        // table, or earlier in this batch, yields its existing index instead. The key is the
        // template's text, so "/a/{x}" and "/a/{y}" are separate routes.
        auto [found, inserted] = by_template.try_emplace(entry.path_template, next->routes.size());
        const std::size_t index = found->second;
        if (inserted) {
            next->routes.push_back(Route{entry.path_template, std::move(entry.segments), entry.literal, {}});
            if (entry.literal) next->by_path.emplace(entry.path_template, index);
            else next->templated.push_back(index);
        }
        Route& route = next->routes[index];
        bool replaced = false;
        for (auto& m : route.methods) {
            if (m.method == entry.method) {
                // Guard and refusal form are replaced along with the handler, even by null, so
                // nothing of the earlier registration remains. The endpoint keeps its place in the
                // listing, and a request that already matched still owns the old handler.
                m.handler = entry.handler;
                m.head_guard = entry.head_guard;
                m.refusal_form = entry.refusal_form;
                replaced = true;
            }
        }
        if (!replaced) {
            route.methods.push_back({entry.method, entry.handler, entry.head_guard, entry.refusal_form});
            next->order.push_back({entry.method, entry.path_template});
        }
    }
    // Readers see the whole batch or none of it; next must not be changed after this.
    current_.store(std::move(next));
}

EndpointTable::Match EndpointTable::match(std::string_view method, std::string_view path) const {
    Match result;
    if (path.empty() || path.front() != '/') return result;
    // Holding the snapshot for the whole call keeps the routes behind partial and found alive if a
    // writer swaps in a new one meanwhile.
    const auto snapshot = current_.load();
    const Route* partial = nullptr;

    const auto pick = [&](const Route& route) -> bool {
        const MethodHandler* found = route.find(method);
        if (!found && method == "HEAD") found = route.find("GET");
        if (found) {
            result.outcome = Outcome::Found;
            result.handler = found->handler;
            result.head_guard = found->head_guard;
            result.refusal_form = found->refusal_form;
            return true;
        }
        // Only the first route that fits the path but lacks the method is remembered; it alone
        // supplies the allowed methods and the refusal form.
        if (!partial) partial = &route;
        return false;
    };

    // A literal route without the method does not end the search: with GET on "/a/b" and POST on
    // "/a/{x}", a POST to "/a/b" reaches the template.
    if (const auto it = snapshot->by_path.find(path); it != snapshot->by_path.end()) {
        if (pick(snapshot->routes[it->second])) return result;
    }
    // The path starts with '/', so its slashes equal its segments: "/a/b" has two of each.
    // Templates of another length are skipped without comparing text.
    const auto segment_count = static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
    for (const std::size_t index : snapshot->templated) {
        const Route& route = snapshot->routes[index];
        if (route.segments.size() != segment_count) continue;
        // A fresh list for each candidate, so values from a template that failed partway do not
        // leak into the next.
        NameValueList params;
        if (!match_template(route, path, params)) continue;
        if (pick(route)) {
            result.path_params = std::move(params);
            return result;
        }
    }
    if (partial) {
        result.outcome = Outcome::MethodNotAllowed;
        result.allowed_methods = allowed_of(*partial);
        // The path's own way of refusing, whichever method brought it.
        for (const auto& m : partial->methods) {
            if (m.refusal_form) {
                result.refusal_form = m.refusal_form;
                break;
            }
        }
    }
    return result;
}

std::vector<EndpointInfo> EndpointTable::endpoints() const { return current_.load()->order; }

}  // namespace vesk_core::http
