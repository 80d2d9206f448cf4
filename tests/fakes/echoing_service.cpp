#include "fakes/echoing_service.hpp"

#include "fakes/loopback_server.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_test {

std::string EchoingService::quotation_of(const httplib::Request& request) {
    std::string text = "received " + request.method + " " + request.target + ";";
    for (const auto& [name, value] : request.headers) text += " " + name + ": " + value + ";";
    return text + " body: " + request.body;
}

EchoingService::EchoingService(int status) : status_(status) {
    const auto echo = [this](const httplib::Request& request, httplib::Response& response) {
        ++requests_;
        const std::string quoted = quotation_of(request);
        response.status = status_;
        response.set_content(
            vesk_core::Json{{"message", quoted}, {"error", quoted}, {"error_description", quoted}}.dump(),
            "application/json");
    };
    const char* any = ".*";
    server_.Get(any, echo);
    server_.Post(any, echo);
    server_.Put(any, echo);
    server_.Patch(any, echo);
    server_.Delete(any, echo);
    port_ = serve_on_loopback(server_, thread_, "the echoing service");
}

EchoingService::~EchoingService() { stop_loopback(server_, thread_); }

}  // namespace vesk_test
