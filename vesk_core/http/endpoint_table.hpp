#pragma once
// The application's endpoints, kept as an immutable snapshot that is swapped whole when
// an endpoint is added: requests read the current snapshot without a lock and a later
// addition never disturbs a request already being matched.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/http/http_application.hpp"

namespace vesk_core::http {

class EndpointTable {
public:
    enum class Outcome { Found, NotFound, MethodNotAllowed };

    struct Match {
        Outcome outcome = Outcome::NotFound;
        std::shared_ptr<const Handler> handler;  // when Found
        std::shared_ptr<const HeadGuard> head_guard;  // when Found; may be empty
        std::shared_ptr<const RefusalForm> refusal_form;  // when Found or MethodNotAllowed; may be empty
        NameValueList path_params;               // when Found
        std::string allowed_methods;             // when MethodNotAllowed: "GET, POST"
    };

    EndpointTable();

    // See HttpApplication::add_endpoint.
    void add(std::string_view method, std::string_view path_template, Handler handler, HeadGuard head_guard = {},
             RefusalForm refusal_form = {});
    // Adds a batch under one swap of the snapshot; a bad entry throws and adds nothing.
    void add_all(std::vector<NewEndpoint> endpoints);
    Match match(std::string_view method, std::string_view path) const;
    std::vector<EndpointInfo> endpoints() const;

    struct Snapshot;

private:
    std::atomic<std::shared_ptr<const Snapshot>> current_;
    std::mutex write_mutex_;
};

}  // namespace vesk_core::http
