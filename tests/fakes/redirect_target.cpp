#include "fakes/redirect_target.hpp"

#include <httplib.h>

#include "fakes/loopback_server.hpp"

namespace vesk_test {

RedirectTarget::RedirectTarget() : server_(std::make_unique<httplib::Server>()) {
    const auto take = [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(record_request(req));
        }
        res.set_content(R"({"taken": true})", "application/json");
    };
    server_->Get(".*", take);
    server_->Post(".*", take);
    server_->Put(".*", take);
    server_->Patch(".*", take);
    server_->Delete(".*", take);
    server_->set_keep_alive_max_count(1);  // so that stopping need not wait for idle connections
    port_ = serve_on_loopback(*server_, thread_, "the redirect target");
}

RedirectTarget::~RedirectTarget() { stop_loopback(*server_, thread_); }

std::string RedirectTarget::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> RedirectTarget::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

}  // namespace vesk_test
